// Where a data file of the suite and its index lie: what the file table resolves an
// entry to, and what every reader and writer of a data file is given. Holds no index
// state: a header that names files includes this, not the index access.
#pragma once

#include <string>

namespace data {

struct FileLocation {
  std::string data_path;      // drive + ":" + file name
  std::string index_path;     // the index beside it, or empty
  std::string map_path;       // its map file, or empty
  int record_length = 0;      // 0: no fixed records
  std::string index_setting;  // "1" or more when the file has an index, else empty
};

}  // namespace data

// A data file's location as the file table would resolve it, for tests of the
// record routines that take one: a data path and a record length, no index.
#pragma once

#include <string>

#include "data/file_location.h"

namespace testing_support {

inline data::FileLocation DataFile(const std::string& data_path, int record_length) {
  data::FileLocation file;
  file.data_path = data_path;
  file.record_length = record_length;
  return file;
}

}  // namespace testing_support

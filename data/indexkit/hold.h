// Holding an index as a writer would, for a tool that must see it between two
// commands (a backup copying it beside its data file): the same lock every
// command that changes the index takes, a command that a station left half done
// rolled back first, and the files read whole through the held lock. The stations'
// commands wait in their own lock wait until the hold is let go.
//
// The files are read through the descriptors that hold the lock: opening and
// closing the map file any other way in the same process would give up the lock
// without a word, as fcntl locks are.
#pragma once

#include <string>
#include <string_view>

#include "data/indexkit/index_file.h"

namespace data::indexkit {

class IndexHold {
 public:
  // Waits for the index's writer lock and rolls back a journal left behind. Returns
  // a kit status (0 when held); fault() says what went wrong, fault_status() also
  // of what kind.
  int Take(std::string_view index_path);
  // Both files whole, as they stand under the hold.
  int ReadFiles(std::string* index_bytes, std::string* map_bytes);
  void Release();
  bool held() const { return file_.is_open(); }
  const std::string& fault() const { return file_.fault(); }
  const platform::Status& fault_status() const { return file_.fault_status(); }

 private:
  IndexFile file_;
};

}  // namespace data::indexkit

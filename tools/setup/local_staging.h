// A store meant for a network file system is made in a folder on this machine's
// own disk first and then copied onto the mount, file by file in whole writes:
// made in place, every record and every index command would be a round trip to
// the file server (and each index change a journal made, flushed and removed).
// What the copy leaves out: the spent journals beside the indexes, which are no
// journals, and the indexes' change counters, which speak only to running
// stations. The file table goes last, as it does when a store is made in place,
// so that a folder the copy did not finish is not taken for a store.
#pragma once

#include <string>

#include "platform/status.h"

namespace tools::setup {

// Whether the directory (which exists) lies on a network file system.
bool OnNetworkFileSystem(const std::string& directory);

// A folder of this process's own, made in parent (the system's temporary folder
// when empty), removed with everything in it when the object ends.
class LocalStaging {
 public:
  LocalStaging() = default;
  ~LocalStaging();
  LocalStaging(const LocalStaging&) = delete;
  LocalStaging& operator=(const LocalStaging&) = delete;

  platform::Status Make(const std::string& parent);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// Copies the store made in from into the directory to (made already), the file
// named last_name last. Stops at the first failure, naming the file.
platform::Status CopyStagedStore(const std::string& from, const std::string& to,
                                 const std::string& last_name);

}  // namespace tools::setup

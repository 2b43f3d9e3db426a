/*
 * Makes a temporary folder to build a store in, then carries the finished files to their real
 * directory. CreateStore stages when it is given a parent folder or the network test says yes. The
 * destructor deletes the folder, so the copy must run while the LocalStaging object still lives.
 */
#include "tools/setup/local_staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/network_files.h"
#include "services/text.h"

namespace tools::setup {

bool OnNetworkFileSystem(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened counts as local, so without a named parent the store is made
  // in place.
  if (fd < 0) return false;
  bool network = platform::OnNetworkFileSystem(fd);
  close(fd);
  return network;
}

platform::Status LocalStaging::Make(const std::string& parent) {
  std::string base = parent;
  if (base.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over: "work" gives /tmp, "/var/tmp" is kept.
    base = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  }
  std::string pattern = base + "/zeb-setup-XXXXXX";
  // mkdtemp writes the real name over the X's in pattern; folder_ takes it only on success, so the
  // destructor is never handed a path that was not made.
  if (mkdtemp(pattern.data()) == nullptr) {
    return platform::Status::FromErrno(errno, "Cannot make a folder in " + base);
  }
  folder_ = pattern;
  return platform::Status::Ok();
}

LocalStaging::~LocalStaging() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

platform::Status CopyStagedStore(const std::string& from, const std::string& to,
                                 const std::string& last_name) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
    std::string name = entry.path().filename().string();
    std::string upper = services::UpperCase(name);
    bool left_out = upper.ends_with(".JNL") || upper.ends_with(".CNT");
    if (!left_out && entry.is_regular_file(error)) names.push_back(name);
  }
  if (error) return platform::Status::Error("Cannot list " + from + ": " + error.message());
  // The last one last; the rest in a fixed order.
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // When just one of the two is last_name, that decides: "Zb1.Mas" against "Zb5.Mas" gives
    // false, so Zb1.Mas goes later though its name sorts first.
    return (a == last_name) != (b == last_name) ? b == last_name : a < b;
  });
  for (const std::string& name : names) {
    std::string content;
    platform::Status status = platform::ReadHostFile(from + "/" + name, &content);
    if (status.ok()) status = platform::WriteHostFile(to + "/" + name, content);
    if (!status.ok()) return status;
  }
  return platform::Status::Ok();
}

}  // namespace tools::setup

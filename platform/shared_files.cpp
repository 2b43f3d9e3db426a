#include "platform/shared_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

constexpr mode_t kFileMode = 0660;
constexpr mode_t kFolderMode = 0770;

}  // namespace

int OpenShared(const std::string& path, int flags) {
  for (;;) {
    if ((flags & O_EXCL) == 0) {
      int fd = open(path.c_str(), flags & ~O_CREAT);
      if (fd >= 0 || errno != ENOENT || (flags & O_CREAT) == 0) return fd;
    }
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, kFileMode);
    if (fd >= 0) {
      // The umask may have taken bits away; it can only have made the file more
      // private, so a file system that refuses the change is no danger.
      fchmod(fd, kFileMode);
      return fd;
    }
    // Another process made the file between the two opens: open that one.
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
  }
}

int MakeSharedFolder(const std::string& path) {
  if (mkdir(path.c_str(), kFolderMode) != 0) return errno == EEXIST ? 0 : -1;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), kFolderMode | (st.st_mode & S_ISGID));
  return 0;
}

Status MakeStoreDirectory(const std::string& directory, const std::string& group) {
  gid_t gid = static_cast<gid_t>(-1);
  if (!group.empty()) {
    struct group* entry = getgrnam(group.c_str());
    if (entry == nullptr) return Status::Error("There is no group " + group);
    gid = entry->gr_gid;
  }
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return Status::Error("Cannot make " + directory + ": " + error.message());
  if (gid != static_cast<gid_t>(-1) && chown(directory.c_str(), static_cast<uid_t>(-1), gid) != 0) {
    std::string why = std::strerror(errno);
    if (errno == EPERM) why += " (you must belong to the group)";
    return Status::Error("Cannot give " + directory + " to the group " + group + ": " + why);
  }
  struct stat st;
  if (chmod(directory.c_str(), kFolderMode | S_ISGID) != 0 || stat(directory.c_str(), &st) != 0) {
    return Status::Error("Cannot set the mode of " + directory + ": " + std::strerror(errno));
  }
  // The system drops the set-group-ID bit, without an error, for a user outside
  // the directory's group.
  if ((st.st_mode & 07777) != (kFolderMode | S_ISGID)) {
    return Status::Error("Cannot set the mode of " + directory +
                         " to 2770: you must belong to its group");
  }
  return Status::Ok();
}

}  // namespace platform

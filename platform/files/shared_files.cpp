#include "platform/files/shared_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files/server_calls.h"

namespace platform {
namespace {

constexpr mode_t kFileMode = 0660;
constexpr mode_t kFolderMode = 0770;

// A name that is removed and made again between the two opens sends OpenShared
// round once more; someone who does it without end must not hold a station.
constexpr int kMostRounds = 100;

// The descriptor, where what it opened is of the kind.
int Checked(int fd, int flags, SharedKind kind) {
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(st.st_mode)) {
    bool device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!device || kind != SharedKind::kFileOrDevice) {
      error = ENXIO;
    }
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  // Opened without waiting only so that a pipe could not hold the open.
  if ((flags & O_NONBLOCK) == 0 && kind == SharedKind::kFile)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int OpenShared(const std::string& path, int flags, SharedKind kind) {
  return OpenSharedAt(AT_FDCWD, path, flags, kind);
}

int OpenSharedAt(int directory_fd, const std::string& name, int flags, SharedKind kind) {
  ServerCall call((flags & O_TRUNC) != 0 ? ServerCallKind::kMustFinish
                                         : ServerCallKind::kMayGiveUp);
  for (int round = 0; round < kMostRounds; ++round) {
    if ((flags & O_EXCL) == 0) {
      // A pipe at a store file's name must not hold the open; a printer's is
      // waited for, as its reader is.
      int opens = (flags & ~O_CREAT) | O_NOFOLLOW | O_NOCTTY;
      int fd =
          openat(directory_fd, name.c_str(), opens | (kind == SharedKind::kFile ? O_NONBLOCK : 0));
      // A lease on the file (a file server on this machine lending it to a client of
      // its own) refuses an open that does not wait; a pipe never answers so.
      if (fd < 0 && errno == EWOULDBLOCK && kind == SharedKind::kFile) {
        fd = openat(directory_fd, name.c_str(), opens);
      }
      if (fd >= 0) return Checked(fd, flags, kind);
      if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
    }
    int fd = openat(directory_fd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, kFileMode);
    if (fd >= 0) {
      // The umask may have taken bits away; it can only have made the file more
      // private, so a file system that refuses the change is no danger.
      fchmod(fd, kFileMode);
      return fd;
    }
    // Another process made the file between the two opens: open that one.
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
  }
  errno = EAGAIN;
  return -1;
}

std::string SharedFileWords(int error) {
  if (error == ELOOP) return "Is a symbolic link, which is never followed";
  if (error == ENXIO) return "Not a regular file";
  return ErrorWords(error);
}

Status SharedFileFailure(int error, const std::string& what) {
  if (error != ELOOP && error != ENXIO) return Status::FromErrno(error, what);
  return Status::Error(what + ": " + SharedFileWords(error));
}

int MakeSharedFolder(const std::string& path) {
  if (mkdir(path.c_str(), kFolderMode) != 0) {
    if (errno != EEXIST) return -1;
    // A file at the name makes the opens inside it fail, naming it; a link to a
    // folder elsewhere would put what is made inside it there.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) return 0;
    errno = ELOOP;
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0) fchmod(fd, kFolderMode | (st.st_mode & S_ISGID));
  if (fd >= 0) close(fd);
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
  if (error) return Status::FromErrno(error.value(), "Cannot make " + directory);
  if (gid != static_cast<gid_t>(-1) && chown(directory.c_str(), static_cast<uid_t>(-1), gid) != 0) {
    std::string why = ErrorWords(errno);
    if (errno == EPERM) why += " (you must belong to the group)";
    return Status::Error("Cannot give " + directory + " to the group " + group + ": " + why);
  }
  struct stat st;
  if (chmod(directory.c_str(), kFolderMode | S_ISGID) != 0 || stat(directory.c_str(), &st) != 0) {
    return Status::Error("Cannot set the mode of " + directory + ": " + ErrorWords(errno));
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

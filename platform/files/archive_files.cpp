/*
 * Makes, reads, names and inspects the files and folders of a store's archives. To write one, a
 * caller opens a new file, passes the descriptor to WriteAllTo as often as needed, and ends with
 * SyncAndClose; RenameFile can then put a staged file under its final name. Readers go through
 * OpenRegularFile, which checks the kind of the opened file rather than of the path. A descriptor
 * handed out belongs to the caller.
 */
#include "platform/files/archive_files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/network_files.h"
#include "platform/files/reported_calls.h"
#include "platform/files/shared_files.h"
#include "platform/files/staged_files.h"

namespace platform {

std::string DefaultArchiveFolder(const std::string& store) {
  // "/srv/store" gives "/srv/backups". For "/store" the slash is at 0 and the parent is dropped,
  // so that the result is "/backups" and not "//backups".
  size_t slash = store.rfind('/');
  return (slash == std::string::npos || slash == 0 ? std::string() : store.substr(0, slash)) +
         "/backups";
}

Status OpenPrivateStagedFile(const std::string& final_path, int* fd) {
  std::string staged = StagedPathOf(final_path);
  // Left by a process of the same number that died.
  ReportedUnlink(AT_FDCWD, staged.c_str(), 0, staged);
  *fd = ReportedOpen(AT_FDCWD, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600, staged);
  if (*fd < 0) return Status::FromErrno(errno, "Cannot write " + final_path);
  return Status::Ok();
}

// O_EXCL makes a taken name fail with EEXIST, so an existing file is not overwritten.
Status MakeNewFile(const std::string& path, const std::string& folder, int* fd) {
  *fd = OpenShared(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
  if (*fd < 0) return Status::FromErrno(errno, "Cannot write " + path);
  ReportMade(*fd, path);
  TakeFolderGroup(*fd, folder);
  return Status::Ok();
}

Status RenameFile(const std::string& from, const std::string& to) {
  if (ReportedRename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), from, to) != 0)
    return Status::FromErrno(errno, "Cannot name " + to);
  return Status::Ok();
}

void TakeFolderGroup(int fd, const std::string& folder) {
  struct stat st;
  struct stat file;
  // The owner argument of -1 leaves the owner unchanged. A file that already has the folder's
  // group is skipped.
  if (stat(folder.c_str(), &st) == 0 && fstat(fd, &file) == 0 && file.st_gid != st.st_gid &&
      fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Kept as it is: the file is still the owner's, mode 0660.
  }
}

Status SetOpenFileMode(int fd, mode_t mode, const std::string& shown) {
  if (fchmod(fd, mode) != 0) return Status::FromErrno(errno, "Cannot set the mode of " + shown);
  return Status::Ok();
}

Status OpenRegularFile(const std::string& path, bool follow_link, int* fd, uint64_t* bytes) {
  // Without waiting: a named pipe planted under the name must not stop the reader.
  *fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (*fd < 0) {
    // With O_NOFOLLOW, ELOOP is what a symbolic link as the last component gives, so it gets a
    // plainer message.
    if (errno == ELOOP) return Status::Error("Cannot read " + path + ": it is a symbolic link");
    return Status::FromErrno(errno, "Cannot read " + path);
  }
  struct stat st;
  Status refused;
  // Asked of the descriptor, so the answer holds for the very file that will be read, even if the
  // path is given to another one meanwhile.
  if (fstat(*fd, &st) != 0) {
    refused = Status::FromErrno(errno, "Cannot read " + path);
  } else if (S_ISDIR(st.st_mode)) {
    refused = Status::FromErrno(EISDIR, "Cannot read " + path);
  } else if (!S_ISREG(st.st_mode)) {
    refused = Status::Error("Cannot read " + path + ": it is not a regular file");
  }
  if (!refused.ok()) {
    close(*fd);
    *fd = -1;
    return refused;
  }
  // O_NONBLOCK was needed only for the open, so the caller gets an ordinary blocking descriptor.
  fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
  *bytes = static_cast<uint64_t>(st.st_size);
  return Status::Ok();
}

Status ReadStoreFile(const std::string& path, std::string* content) {
  content->clear();
  int fd = -1;
  uint64_t bytes = 0;
  Status status = OpenRegularFile(path, false, &fd, &bytes);
  if (!status.ok()) return status;
  // Must come before the first read, or that read could be served from old cached pages.
  if (OnNetworkFileSystem(fd)) DropCachedPages(fd);
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // On a failed read, content keeps what was read before the error; only an ok status means it
    // is whole.
    if (n < 0) status = Status::FromErrno(errno, "Cannot read " + path);
    if (n <= 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return status;
}

Status WriteAllTo(int fd, std::string_view bytes, const std::string& shown) {
  // ReportedWrite is given the offset, and the position is then set past the bytes for the next
  // call: writes of 100 and 50 bytes to a new file go to 0 and 100 and leave it at 150.
  off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0 || !ReportedWrite(fd, end, bytes, shown) ||
      lseek(fd, end + static_cast<off_t>(bytes.size()), SEEK_SET) < 0) {
    return Status::FromErrno(errno, "Cannot write " + shown);
  }
  return Status::Ok();
}

Status SyncAndClose(int fd, const std::string& shown) {
  // The descriptor is closed even when the flush fails, and the first error is the one reported.
  int error = ReportedFlush(fd, shown) ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? Status::Ok() : Status::FromErrno(error, "Cannot write " + shown);
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  // A path that cannot be looked at for whatever reason counts as not existing.
  if (lstat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.owner = st.st_uid;
  facts.group = st.st_gid;
  facts.mode = st.st_mode & 07777;
  return facts;
}

uid_t ThisAccount() {
  return geteuid();
}

std::string AccountName(uid_t uid) {
  struct passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  struct group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

Status MakeFolder(const std::string& path, mode_t mode, gid_t group) {
  // Made with 0700 so that other accounts stay out until the group is set. The chmod then gives
  // the exact mode, which the umask would have cut down in mkdir.
  if (mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return Status::Ok();
    return Status::FromErrno(errno, "Cannot make the folder " + path);
  }
  if (chown(path.c_str(), static_cast<uid_t>(-1), group) != 0 || chmod(path.c_str(), mode) != 0) {
    Status failed = Status::FromErrno(
        errno, "Cannot give the folder " + path + " to the group " + GroupName(group) +
                   " with mode " + std::to_string(mode >> 9 & 7) + std::to_string(mode >> 6 & 7) +
                   std::to_string(mode >> 3 & 7) + std::to_string(mode & 7));
    // Removes the half-prepared folder, so a later call does not find it and accept it as it is.
    rmdir(path.c_str());
    return failed;
  }
  return Status::Ok();
}

bool ProcessRuns(int pid) {
  // Signal 0 sends nothing and only checks. EPERM means the process exists under another account;
  // zero and negative numbers are refused because kill takes them for process groups.
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace platform

/*
 * Each function works out the temporary name again from final_path, so callers carry only that
 * path, plus the descriptor between OpenStagedFile and FinishStagedFile. WriteStagedFile runs
 * open, write and finish in one go, and PlaceStagedFile then gives the result its real name.
 * Placing does not sync the directory, so a caller that needs the new name to survive a crash
 * calls SyncDirectoryOf afterwards.
 */
#include "platform/files/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/reported_calls.h"
#include "platform/files/shared_files.h"

namespace platform {
namespace {

Status Failure(const std::string& what, const std::string& path, int error) {
  return Status::Error(what + " " + path + ": " + SharedFileWords(error));
}

}  // namespace

std::string StagedPathOf(const std::string& final_path) {
  // The name is the same throughout a process, so two threads must not stage one final_path at
  // once: process 412 staging a/b.zip uses a/b.zip.part-412 in both.
  return final_path + ".part-" + std::to_string(getpid());
}

Status OpenStagedFile(const std::string& final_path, int* fd) {
  std::string staged = StagedPathOf(final_path);
  // Left by a process of the same number that died.
  ReportedUnlink(AT_FDCWD, staged.c_str(), 0, staged);
  *fd = OpenShared(staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
  if (*fd < 0) return Failure("Cannot write", final_path, errno);
  ReportMade(*fd, staged);
  // The file belongs to the directory's group, as everything of a store does, also
  // where the directory does not hand its group on by itself: with mode 0660 a file
  // of another group could not be read by the other stations' accounts.
  size_t slash = final_path.rfind('/');
  // The part before the last slash: "x" gives ".", "/x" gives "/" and "/srv/x" gives "/srv".
  std::string directory =
      slash == std::string::npos ? "." : final_path.substr(0, slash == 0 ? 1 : slash);
  struct stat folder;
  struct stat file;
  // The group is changed only when both lookups succeed and the groups differ; a failed lookup
  // leaves the file as made and still returns Ok. The -1 leaves the owner alone.
  if (stat(directory.c_str(), &folder) == 0 && fstat(*fd, &file) == 0 &&
      folder.st_gid != file.st_gid && fchown(*fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
    // Saved first, since close and the unlink may overwrite errno.
    int error = errno;
    close(*fd);
    ReportedUnlink(AT_FDCWD, staged.c_str(), 0, staged);
    return Status::Error("Cannot give " + final_path + " to the group of " + directory + ": " +
                         std::strerror(error) + (error == EPERM ? " (you must belong to it)" : ""));
  }
  return Status::Ok();
}

Status FinishStagedFile(const std::string& final_path, int fd) {
  // fd is closed whatever the flush says, so the caller must not close it again; the first error
  // is the one reported.
  int error = ReportedFlush(fd, StagedPathOf(final_path)) ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return Status::Ok();
  DropStagedFile(final_path);
  return Failure("Cannot write", final_path, error);
}

Status WriteStagedFile(const std::string& final_path, std::string_view content) {
  int fd = -1;
  Status opened = OpenStagedFile(final_path, &fd);
  if (!opened.ok()) return opened;
  if (!ReportedWrite(fd, 0, content, StagedPathOf(final_path))) {
    int error = errno;
    close(fd);
    DropStagedFile(final_path);
    return Failure("Cannot write", final_path, error);
  }
  return FinishStagedFile(final_path, fd);
}

Status PlaceStagedFile(const std::string& final_path, bool may_replace) {
  std::string staged = StagedPathOf(final_path);
  if (may_replace) {
    // When this rename or the link below fails, the staged file stays, and removing it with
    // DropStagedFile is left to the caller.
    if (ReportedRename(AT_FDCWD, staged.c_str(), AT_FDCWD, final_path.c_str(), staged,
                       final_path) != 0) {
      return Failure("Cannot put in place", final_path, errno);
    }
    return Status::Ok();
  }
  // A second name refuses a file already there, where a rename would replace it.
  if (ReportedLink(AT_FDCWD, staged.c_str(), AT_FDCWD, final_path.c_str(), staged, final_path) !=
      0) {
    int error = errno;
    if (error == EEXIST) return Status::Error(final_path + " already exists; it is kept as it is");
    return Failure("Cannot put in place", final_path, error);
  }
  // Both names now lead to the same file, so removing the staged one leaves the content under
  // final_path.
  ReportedUnlink(AT_FDCWD, staged.c_str(), 0, staged);
  return Status::Ok();
}

void DropStagedFile(const std::string& final_path) {
  std::string staged = StagedPathOf(final_path);
  ReportedUnlink(AT_FDCWD, staged.c_str(), 0, staged);
}

Status SyncDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot open the directory", directory, errno);
  int error = ReportedFlushNames(fd, directory) ? 0 : errno;
  close(fd);
  return error == 0 ? Status::Ok() : Failure("Cannot write", directory, error);
}

}  // namespace platform

/*
 * Passes the calls that rename, link, remove, write and flush to the system, after telling any
 * installed faults of the change, which they may drop. Changes are put to the faults through
 * Allowed and flushes through FlushAllowed. Opening runs the other way round: the file is opened
 * first and reported after, because the report carries its descriptor. Nothing is remembered
 * between calls; InstalledFileFaults is asked anew each time.
 */
#include "platform/files/reported_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/block_file.h"

namespace platform {
namespace {

// Whether the change is to be made: always, unless installed faults drop it.
bool Allowed(const FileChange& change, size_t* length = nullptr) {
  // length is handed on so that the faults can set how much of a write is made; the other changes
  // pass null.
  FileFaults* faults = InstalledFileFaults();
  return faults == nullptr || faults->Change(change, length);
}

bool FlushAllowed(const FileChange& change) {
  FileFaults* faults = InstalledFileFaults();
  return faults == nullptr || faults->Flush(change);
}

// Tested before Allowed and FlushAllowed, so that without faults no FileChange is built.
bool Faulted() {
  return InstalledFileFaults() != nullptr;
}

// Only an interrupted fsync is tried again; another error ends the loop with errno as fsync set
// it.
bool Fsync(int fd) {
  for (;;) {
    if (fsync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

int ReportedRename(int from_at, const char* from, int to_at, const char* to,
                   const std::string& from_path, const std::string& to_path) {
  if (Faulted() &&
      !Allowed({.kind = FileChange::Kind::kRename, .path = from_path, .to = to_path})) {
    return 0;
  }
  return renameat(from_at, from, to_at, to);
}

int ReportedLink(int from_at, const char* from, int to_at, const char* to,
                 const std::string& from_path, const std::string& to_path) {
  if (Faulted() && !Allowed({.kind = FileChange::Kind::kLink, .path = from_path, .to = to_path}))
    return 0;
  return linkat(from_at, from, to_at, to, 0);
}

int ReportedUnlink(int at, const char* name, int flags, const std::string& path) {
  FileChange::Kind kind =
      (flags & AT_REMOVEDIR) != 0 ? FileChange::Kind::kRemoveFolder : FileChange::Kind::kRemove;
  if (Faulted() && !Allowed({.kind = kind, .path = path})) return 0;
  return unlinkat(at, name, flags);
}

int ReportedMakeFolder(int at, const char* name, mode_t mode, const std::string& path) {
  if (Faulted() && !Allowed({.kind = FileChange::Kind::kMakeFolder, .path = path})) return 0;
  return mkdirat(at, name, mode);
}

int ReportedOpen(int at, const char* name, int flags, mode_t mode, const std::string& path) {
  int fd = openat(at, name, flags, mode);
  if ((flags & O_CREAT) != 0) ReportMade(fd, path);
  return fd;
}

void ReportMade(int fd, const std::string& path) {
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && fd >= 0) {
    // The faults' own calls may change errno, so the value the caller's open left is put back.
    int error = errno;
    faults->Made({.kind = FileChange::Kind::kMake, .fd = fd, .path = path});
    errno = error;
  }
}

// If the faults set length to 4 for 10 bytes, the first 4 are written and the result is still
// true. A short pwrite is continued from done; after a failure the bytes already written stay in
// the file.
bool ReportedWrite(int fd, long long offset, std::string_view bytes, const std::string& path) {
  size_t length = bytes.size();
  if (Faulted() && !Allowed({.kind = FileChange::Kind::kWrite,
                             .fd = fd,
                             .path = path,
                             .offset = offset,
                             .data = bytes.data()},
                            &length)) {
    return true;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReportedFlush(int fd, const std::string& path) {
  if (Faulted() && !FlushAllowed({.kind = FileChange::Kind::kFlush, .fd = fd, .path = path}))
    return true;
  return Fsync(fd);
}

bool ReportedFlushNames(int folder_fd, const std::string& path) {
  if (Faulted() &&
      !FlushAllowed({.kind = FileChange::Kind::kFlushNames, .fd = folder_fd, .path = path})) {
    return true;
  }
  return Fsync(folder_fd);
}

}  // namespace platform

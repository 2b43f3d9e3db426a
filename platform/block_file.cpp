/*
 * Opens a regular file by its DOS path and reads, writes, measures, cuts and locks it through one
 * descriptor. Open must succeed before the other operations, whose system errors become an
 * IoResult that names the file and sorts the error into a kind. Calls cut short by a signal are
 * repeated, and partial reads and writes are continued from where they stopped.
 */
#include "platform/block_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"

namespace platform {
namespace {

IoFault FaultOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return IoFault::kMissing;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoFault::kNoSpace;
    default:
      return IoFault::kFailed;
  }
}

// The zeroed start and length make the lock run from byte 0 to the end of the file, however far it
// grows. Returns 0 or the errno value, so the caller need not read errno again.
int SetLock(int fd, short type, bool wait) {
  struct flock request;
  std::memset(&request, 0, sizeof(request));
  request.l_type = type;
  request.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

BlockFile::~BlockFile() {
  Close();
}

BlockFile::BlockFile(BlockFile&& other) noexcept {
  *this = std::move(other);
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
  // Without this test, assigning a file to itself would close its own descriptor.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    host_path_ = std::move(other.host_path_);
  }
  return *this;
}

IoResult BlockFile::Failure(const char* what) const {
  // Saved first, because building the message may itself change errno.
  int error = errno;
  return IoResult{FaultOf(error),
                  std::string(what) + " " + host_path_ + ": " + std::strerror(error)};
}

IoResult BlockFile::Open(std::string_view dos_path) {
  Close();
  Status resolved = ResolveDosPath(dos_path, &host_path_);
  if (!resolved.ok()) return IoResult{IoFault::kMissing, resolved.message()};
  fd_ = open(host_path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return Failure("Cannot open");
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    IoResult failed{IoFault::kMissing, "Not a regular file: " + host_path_};
    Close();
    return failed;
  }
  return IoResult{};
}

void BlockFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

IoResult BlockFile::ReadAt(long long offset, void* buffer, size_t length, size_t* got) const {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, length - done,
                      static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("Cannot read");
    // End of file is not an error: 512 bytes asked at offset 1000 of a 1200-byte file give 200 in
    // *got.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return IoResult{};
}

IoResult BlockFile::WriteAt(long long offset, const void* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd_, static_cast<const char*>(data) + done, length - done,
                       static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("Cannot write");
    done += static_cast<size_t>(n);
  }
  return IoResult{};
}

IoResult BlockFile::Size(long long* size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return Failure("Cannot measure");
  *size = st.st_size;
  return IoResult{};
}

IoResult BlockFile::Truncate(long long size) {
  for (;;) {
    // A size beyond the present end lengthens the file with zero bytes.
    if (ftruncate(fd_, static_cast<off_t>(size)) == 0) return IoResult{};
    if (errno != EINTR) return Failure("Cannot shorten");
  }
}

IoResult BlockFile::LockExclusive() {
  int error = SetLock(fd_, F_WRLCK, true);
  if (error == 0) return IoResult{};
  return IoResult{IoFault::kFailed, "Cannot lock " + host_path_ + ": " + std::strerror(error)};
}

void BlockFile::Unlock() {
  SetLock(fd_, F_UNLCK, false);
}

}  // namespace platform

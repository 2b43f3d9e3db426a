// A file read and written in blocks at given byte offsets, for the index kit's
// node and map files. Every read and write is one positioned call, so several
// processes can share a file without sharing a file position; the exclusive lock
// lets one process at a time use the file for as long as it holds the lock.
//
// Errors are values: each operation says what failed, with which file, and what
// kind of failure it was (a missing file, a full disk, anything else), so that the
// caller can give its own status for each kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class IoFault { kNone, kMissing, kNoSpace, kFailed };

struct IoResult {
  IoFault fault = IoFault::kNone;
  std::string message;  // empty when ok
  bool ok() const { return fault == IoFault::kNone; }
};

class BlockFile {
 public:
  BlockFile() = default;
  ~BlockFile();
  BlockFile(BlockFile&& other) noexcept;
  BlockFile& operator=(BlockFile&& other) noexcept;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Opens an existing file, named by DOS path, for reading and writing.
  IoResult Open(std::string_view dos_path);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& host_path() const { return host_path_; }

  // Reads up to length bytes at offset; *got is how many the file held there.
  IoResult ReadAt(long long offset, void* buffer, size_t length, size_t* got) const;
  IoResult WriteAt(long long offset, const void* data, size_t length);
  IoResult Size(long long* size) const;
  IoResult Truncate(long long size);

  // Waits until no other process holds the file's lock, then holds it (an fcntl
  // lock over the whole file). Closing the file gives the lock up as well.
  IoResult LockExclusive();
  void Unlock();

 private:
  IoResult Failure(const char* what) const;
  int fd_ = -1;
  std::string host_path_;
};

// Holds a file's exclusive lock from construction to the end of the scope.
class ScopedExclusiveLock {
 public:
  explicit ScopedExclusiveLock(BlockFile& file) : file_(file), result_(file.LockExclusive()) {}
  ~ScopedExclusiveLock() {
    if (result_.ok()) file_.Unlock();
  }
  ScopedExclusiveLock(const ScopedExclusiveLock&) = delete;
  ScopedExclusiveLock& operator=(const ScopedExclusiveLock&) = delete;
  const IoResult& result() const { return result_; }

 private:
  BlockFile& file_;
  IoResult result_;
};

}  // namespace platform

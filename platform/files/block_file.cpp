/*
 * Reads, writes and locks shared files, and makes, renames and removes them within an open
 * directory. A BlockFile gets its descriptor from Open or from Directory::OpenFile, both through
 * Adopt, which also finds out whether the file is on a network and which kind of lock to use.
 * Reads copy from a mapping where MapForReading has made one and the range lies inside the file,
 * and otherwise use pread. The known size ties these together: writes, cuts and measurements
 * update it, and ReadAt relies on it to stay off pages past the end.
 */
#include "platform/files/block_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/files/bus_errors.h"
#include "platform/files/dos_path.h"
#include "platform/files/fcntl_lock.h"
#include "platform/files/network_files.h"
#include "platform/files/server_calls.h"
#include "platform/files/shared_files.h"

namespace platform {
namespace {

// When set, it is asked before a change or a forced flush; a false answer makes that operation
// return ok without doing it.
FileFaults* faults = nullptr;  // none outside the tests

// A file that another process cuts short while this one reads it through its
// mapping (an outside tool that ignores the lock) leaves mapped pages with nothing
// behind them, and touching them raises SIGBUS. Each mapped copy therefore runs with
// a way back: the handler jumps out of the copy that touched such a page, and the
// read fails as an ordinary short read would, instead of the process. The jump
// point keeps no signal mask (a system call per read would cost more than the copy),
// so the handler runs without SIGBUS blocked and leaves the mask as it found it.
struct MappedCopy {
  sigjmp_buf back;
  const char* from;
  size_t length;
};

// Kept per thread because the bus error is raised in the thread that touched the page, whose
// handler call must find its own copy and not another thread's.
thread_local MappedCopy* copying = nullptr;
struct sigaction bus_action_before;

void OnBusError(int signal, siginfo_t* info, void* context) {
  MappedCopy* copy = copying;
  const char* address = static_cast<const char*>(info->si_addr);
  // Only addresses within the source range are ours. A fault elsewhere, even during a copy, goes
  // to the action that was installed before.
  if (copy != nullptr && address >= copy->from && address < copy->from + copy->length) {
    siglongjmp(copy->back, 1);
  }
  PassOnBusError(bus_action_before, signal, info, context);  // not a mapped read of ours
}

void CatchBusErrors() {
  // The handler belongs to the whole process. A second installation would save OnBusError itself
  // as the action before it, and passing a signal on would then lead back here.
  static std::once_flag installed;
  std::call_once(installed, [] { InstallBusErrorHandler(OnBusError, &bus_action_before); });
}

// False when the file behind the mapping ended part way through the copy.
bool CopyFromMapping(void* to, const char* from, size_t length) {
  MappedCopy copy;
  copy.from = from;
  copy.length = length;
  // Returns 0 when the jump point is set and 1 when the handler has jumped back to it. The jump
  // point must be ready before copying is set, since from then on the handler may use it.
  if (sigsetjmp(copy.back, 0) != 0) {
    copying = nullptr;
    return false;
  }
  copying = &copy;
  // The two fences keep the compiler from moving the copy outside the stretch where copying is
  // set; a fault there would not be recognised.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, length);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copying = nullptr;
  return true;
}

}  // namespace

BlockFile::~BlockFile() {
  Close();
}

BlockFile::BlockFile(BlockFile&& other) noexcept {
  *this = std::move(other);
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own descriptor and mapping before taking over the other's, which is
    // left closed and unmapped so that its destructor releases nothing.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
    network_ = std::exchange(other.network_, false);
    written_ = std::exchange(other.written_, false);
    host_path_ = std::move(other.host_path_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_length_ = std::exchange(other.mapped_length_, 0);
    known_size_ = std::exchange(other.known_size_, 0);
    identity_ = std::exchange(other.identity_, FileIdentity{});
    lock_kind_ = std::exchange(other.lock_kind_, LockKind::kProcess);
  }
  return *this;
}

Status BlockFile::Failure(const char* what) const {
  return SharedFileFailure(errno, std::string(what) + " " + host_path_);
}

// Takes ownership of fd in either case: on failure it is already closed, and the caller must not
// close it again.
Status BlockFile::Adopt(int fd, std::string host_path) {
  Close();
  host_path_ = std::move(host_path);
  fd_ = fd;
  writable_ = (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
  network_ = OnNetworkFileSystem(fd);
  written_ = false;
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Status failed = Status::NotFound("Not a regular file: " + host_path_);
    Close();
    return failed;
  }
  known_size_ = st.st_size;
  // Device and inode together identify the file whatever path led to it, so they can be compared
  // with what Directory::Identify finds under a name.
  identity_ = {static_cast<unsigned long long>(st.st_dev),
               static_cast<unsigned long long>(st.st_ino)};
  // Settled once per open, because a lock must be given up with the same kind that took it.
  lock_kind_ = OpenFileLocksHold(fd_) ? LockKind::kOpenFile : LockKind::kProcess;
  return Status();
}

Status BlockFile::Open(std::string_view dos_path, Access access) {
  Close();
  host_path_.clear();
  Status resolved = ResolveDosPath(dos_path, &host_path_);
  if (!resolved.ok()) return Status::NotFound(resolved.message());
  // Named in full, so that every message says which file it is wherever it is read.
  char* here = host_path_.empty() || host_path_[0] == '/' ? nullptr : getcwd(nullptr, 0);
  // In the directory "/srv/data", "./A.Dat" becomes "/srv/data/A.Dat". If the current directory
  // cannot be found, the path stays relative and the open still goes ahead.
  if (here != nullptr) {
    host_path_ = std::string(here) + "/" +
                 (host_path_.compare(0, 2, "./") == 0 ? host_path_.substr(2) : host_path_);
    std::free(here);
  }
  int fd = OpenShared(host_path_, (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot open");
  return Adopt(fd, host_path_);
}

void BlockFile::Unmap() {
  if (mapped_ != nullptr) munmap(const_cast<char*>(mapped_), static_cast<size_t>(mapped_length_));
  mapped_ = nullptr;
  mapped_length_ = 0;
}

void BlockFile::Close() {
  Unmap();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  writable_ = false;
  network_ = false;
  written_ = false;
  known_size_ = 0;
  identity_ = FileIdentity{};
  lock_kind_ = LockKind::kProcess;
}

// Maps the first most bytes whatever the file's present length, so that growth up to there can be
// read without mapping again. most must be above zero, which mmap requires.
Status BlockFile::MapForReading(long long most) {
  Unmap();
  // Not an error: with no mapping, ReadAt goes to pread, whose bytes Refresh can have fetched
  // anew.
  if (network_) return Status();
  CatchBusErrors();
  void* mapped = mmap(nullptr, static_cast<size_t>(most), PROT_READ, MAP_SHARED, fd_, 0);
  if (mapped == MAP_FAILED) return Failure("Cannot map");
  mapped_ = static_cast<const char*>(mapped);
  mapped_length_ = most;
  return Status();
}

void BlockFile::Refresh() {
  if (network_) DropCachedPages(fd_);
}

// Pushes out earlier writes and cuts on a network file. It does nothing for a local file, or when
// nothing was changed since the last call.
Status BlockFile::Settle() {
  if (!network_ || !written_) return Status();
  ServerCall call(ServerCallKind::kMustFinish);
  written_ = false;
  for (;;) {
    if (fdatasync(fd_) == 0) return Status();
    if (errno != EINTR) return Failure("Cannot flush");
  }
}

Status BlockFile::ReadAt(long long offset, void* buffer, size_t length, size_t* got) const {
  ServerCall call(ServerCallKind::kMayGiveUp);
  *got = 0;
  if (length == 0) return Status();  // the buffer may then be null
  long long end = offset + static_cast<long long>(length);
  // With 4096 bytes known and a larger mapping, 512 bytes at 4096 end at 4608, so the file is
  // measured again. If it now has 4608 bytes, the mapping serves the read; if it has 4300, pread
  // does and returns 204.
  if (mapped_ != nullptr && offset >= 0 && end > known_size_ && end <= mapped_length_) {
    // The file may have grown since it was last measured (another process wrote it).
    struct stat st;
    if (fstat(fd_, &st) != 0) return Failure("Cannot measure");
    known_size_ = st.st_size;
  }
  if (mapped_ != nullptr && offset >= 0 && end <= known_size_ && end <= mapped_length_) {
    if (faults != nullptr) {
      Status before = faults->BeforeMappedRead(host_path_, fd_);
      if (!before.ok()) return before;
    }
    // On failure *got is still 0, but part of the buffer may already have been overwritten.
    if (!CopyFromMapping(buffer, mapped_ + offset, length)) {
      return Status::Error("The file " + host_path_ + " was cut short while it was read");
    }
    *got = length;
    return Status();
  }
  // Serves unmapped files and ranges that pass the end of the file or of the mapping. A short
  // count in *got with an ok status means the file ended there.
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, length - done,
                      static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("Cannot read");
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return Status();
}

Status BlockFile::WriteAt(long long offset, const void* data, size_t length) {
  ServerCall call(ServerCallKind::kMustFinish);
  // The length goes in by address, and the loop and the known size below use whatever value it
  // holds afterwards.
  if (faults != nullptr && !faults->Change({.kind = FileChange::Kind::kWrite,
                                            .fd = fd_,
                                            .path = host_path_,
                                            .offset = offset,
                                            .data = data},
                                           &length)) {
    return Status();
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd_, static_cast<const char*>(data) + done, length - done,
                       static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("Cannot write");
    done += static_cast<size_t>(n);
  }
  // A write inside the file must not lower the known size: 512 bytes at 0 of a 4096-byte file
  // leave it at 4096.
  known_size_ = std::max(known_size_, offset + static_cast<long long>(length));
  written_ = true;
  return Status();
}

// Also refreshes the known size. ReadAt measures again only when a read passes that size, so a
// file made shorter by another process is noticed here.
Status BlockFile::Size(long long* size) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return Failure("Cannot measure");
  *size = known_size_ = st.st_size;
  return Status();
}

Status BlockFile::Truncate(long long size) {
  ServerCall call(ServerCallKind::kMustFinish);
  if (faults != nullptr &&
      !faults->Change(
          {.kind = FileChange::Kind::kCut, .fd = fd_, .path = host_path_, .offset = size},
          nullptr)) {
    return Status();
  }
  for (;;) {
    if (ftruncate(fd_, static_cast<off_t>(size)) == 0) {
      // Set at once, so that later reads do not touch mapped pages beyond the new end.
      known_size_ = size;
      written_ = true;
      return Status();
    }
    if (errno != EINTR) return Failure("Cannot shorten");
  }
}

// Unlike Settle, flushes local files too and does not look at whether anything was written.
Status BlockFile::Sync() {
  ServerCall call(ServerCallKind::kMustFinish);
  if (faults != nullptr &&
      !faults->Flush({.kind = FileChange::Kind::kFlush, .fd = fd_, .path = host_path_})) {
    return Status();
  }
  for (;;) {
    if (fdatasync(fd_) == 0) return Status();
    if (errno != EINTR) return Failure("Cannot flush");
  }
}

// Needs a file opened for writing, as fcntl refuses a write lock on a read-only descriptor.
Status BlockFile::LockExclusive() {
  int error = SetFcntlLock(fd_, F_WRLCK, true, 0, 0, lock_kind_);
  if (error == 0) return Status();
  return Status::Error("Cannot lock " + host_path_ + ": " + ErrorWords(error));
}

// Several holders can share this lock; it keeps out only exclusive ones.
Status BlockFile::LockShared() {
  int error = SetFcntlLock(fd_, F_RDLCK, true, 0, 0, lock_kind_);
  if (error == 0) return Status();
  return Status::Error("Cannot lock " + host_path_ + ": " + ErrorWords(error));
}

void BlockFile::Unlock() {
  SetFcntlLock(fd_, F_UNLCK, false, 0, 0, lock_kind_);
}

Status BlockFile::LockedByOthers(long long offset, long long length, LockMode mode, bool* locked) {
  // Reports only locks that conflict with mode: asked for kShared, another holder's shared lock
  // does not count.
  int error = FcntlLockInTheWay(fd_, mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK,
                                static_cast<off_t>(offset), static_cast<off_t>(length), locked,
                                nullptr, lock_kind_);
  if (error != 0) {
    return Status::Error("Cannot look at the locks of " + host_path_ + ": " + ErrorWords(error));
  }
  return Status();
}

Status BlockFile::LockBytes(long long offset, long long length, LockMode mode, bool wait,
                            bool* taken) {
  short type = mode == LockMode::kNone ? F_UNLCK : mode == LockMode::kShared ? F_RDLCK : F_WRLCK;
  int error = SetFcntlLock(fd_, type, wait, static_cast<off_t>(offset), static_cast<off_t>(length),
                           lock_kind_);
  // Without wait, a range held by another gives an ok status with *taken false, so such a caller
  // must pass taken to know the outcome.
  if (taken != nullptr) *taken = error == 0;
  if (error == 0 || (!wait && (error == EAGAIN || error == EACCES))) return Status();
  // A deadlock has a kind of its own, so the caller can tell it from a real failure, give up its
  // other locks and try again.
  return Status::OfKind(error == EDEADLK ? Status::Kind::kBusy : Status::Kind::kFailed,
                        "Cannot lock " + host_path_ + ": " + ErrorWords(error));
}

Directory::~Directory() {
  Close();
}

Status Directory::Failure(const char* what, const std::string& name) const {
  return SharedFileFailure(errno, std::string(what) + " " + host_path_ + "/" + name);
}

Status Directory::OpenAround(const std::string& host_path) {
  Close();
  size_t slash = host_path.rfind('/');
  // "/srv/data/A.Dat" gives "/srv/data", "/A.Dat" gives "/", and a bare "A.Dat" gives the current
  // directory.
  std::string given =
      slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  // The files made here go through OpenShared by path: the directory's own path,
  // whatever the current directory becomes.
  char* absolute = realpath(given.c_str(), nullptr);
  if (absolute == nullptr) return Status::FromErrno(errno, "Cannot find the directory " + given);
  host_path_ = absolute;
  std::free(absolute);
  fd_ = open(host_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return Status::FromErrno(errno, "Cannot open the directory " + host_path_);
  return Status();
}

void Directory::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// A missing name is an answer, not a failure. Links are followed, so a link to nothing counts as
// missing.
Status Directory::Holds(const std::string& name, bool* held) const {
  *held = faccessat(fd_, name.c_str(), F_OK, 0) == 0;
  if (*held || errno == ENOENT) return Status();
  return Failure("Cannot look for", name);
}

// When the name is missing, the status is ok and *identity is left untouched, so held must be
// looked at first.
Status Directory::Identify(const std::string& name, bool* held, FileIdentity* identity) const {
  struct stat st;
  *held = fstatat(fd_, name.c_str(), &st, 0) == 0;
  if (*held) {
    *identity = {static_cast<unsigned long long>(st.st_dev),
                 static_cast<unsigned long long>(st.st_ino)};
    return Status();
  }
  if (errno == ENOENT) return Status();
  return Failure("Cannot look for", name);
}

Status Directory::OpenFile(const std::string& name, Make make, BlockFile* file) const {
  bool existing = make == Make::kExisting || make == Make::kReading;
  int flags = (make == Make::kReading ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (!existing) {
    if (faults != nullptr &&
        !faults->Change(
            {.kind = FileChange::Kind::kMake, .fd = -1, .path = host_path_ + "/" + name},
            nullptr)) {
      // The caller then gets an ok status with a closed file.
      file->Close();
      return Status();
    }
    // kNew fails if the name is taken; the other making choice empties the existing file.
    flags |= O_CREAT | (make == Make::kNew ? O_EXCL : O_TRUNC);
  }
  // An existing file is looked up from the directory's descriptor, so it is found even if the
  // directory has been renamed; a new one is made by full path.
  int fd = existing ? OpenSharedAt(fd_, name, flags) : OpenShared(host_path_ + "/" + name, flags);
  if (fd < 0) return Failure(existing ? "Cannot open" : "Cannot make", name);
  if (faults != nullptr && !existing) {
    faults->Made({.kind = FileChange::Kind::kMake, .fd = fd, .path = host_path_ + "/" + name});
  }
  return file->Adopt(fd, host_path_ + "/" + name);
}

Status Directory::Remove(const std::string& name) const {
  if (faults != nullptr &&
      !faults->Change(
          {.kind = FileChange::Kind::kRemove, .fd = -1, .path = host_path_ + "/" + name},
          nullptr)) {
    return Status();
  }
  // A file already gone counts as removed, so the call can be repeated.
  if (unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return Status();
  return Failure("Cannot remove", name);
}

Status Directory::Rename(const std::string& from, const std::string& to) const {
  if (faults != nullptr && !faults->Change({.kind = FileChange::Kind::kRename,
                                            .fd = -1,
                                            .path = host_path_ + "/" + from,
                                            .to = host_path_ + "/" + to},
                                           nullptr)) {
    return Status();
  }
  // An existing file named to is replaced in one step, so other processes find either the old or
  // the new one there.
  if (renameat(fd_, from.c_str(), fd_, to.c_str()) == 0) return Status();
  return Failure("Cannot rename", from);
}

// Makes new, changed and removed names last through a crash; the contents of a file need
// BlockFile::Sync.
Status Directory::Sync() const {
  if (faults != nullptr &&
      !faults->Flush({.kind = FileChange::Kind::kFlushNames, .fd = fd_, .path = host_path_})) {
    return Status();
  }
  for (;;) {
    if (fsync(fd_) == 0) return Status();
    if (errno != EINTR) return Status::FromErrno(errno, "Cannot flush the directory " + host_path_);
  }
}

// The object is not owned and must live until another, or null, is installed.
void InstallFileFaults(FileFaults* installed) {
  faults = installed;
}

FileFaults* InstalledFileFaults() {
  return faults;
}

}  // namespace platform

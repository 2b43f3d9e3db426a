#include "platform/files/fcntl_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "platform/files/server_calls.h"

namespace platform {
namespace {

struct flock Request(short type, off_t start, off_t length) {
  struct flock request;
  std::memset(&request, 0, sizeof(request));
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  return request;
}

// The bytes the probe of OpenFileLocksHold locks: past the index kit's command lock,
// one picked at random so that two processes probing at once seldom meet.
constexpr off_t kProbeFrom = (off_t{1} << 40) + 64;
constexpr off_t kProbeBytes = 1 << 16;

enum class Probe { kHold, kFail, kUnknown };

// One probe on a byte: a second and a third open file of the same file, the
// second's lock seen by the third, and gone once the second is closed.
Probe ProbeOnce(int fd, off_t byte) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int second = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  int third = second < 0 ? -1 : open(self.c_str(), O_RDONLY | O_CLOEXEC);
  Probe result = Probe::kUnknown;
  bool held = false;
  if (third >= 0) {
    int error = SetFcntlLock(second, F_RDLCK, false, byte, 1, LockKind::kOpenFile);
    if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
      result = Probe::kFail;
    } else if (error == 0) {
      error = FcntlLockInTheWay(third, F_WRLCK, byte, 1, &held, nullptr, LockKind::kOpenFile);
      result = error != 0 || !held ? Probe::kFail : Probe::kUnknown;
    }
  }
  if (second >= 0) close(second);
  if (result == Probe::kUnknown && held) {
    int error = FcntlLockInTheWay(third, F_WRLCK, byte, 1, &held, nullptr, LockKind::kOpenFile);
    result = error == 0 && !held ? Probe::kHold : Probe::kFail;
  }
  if (third >= 0) close(third);
  return result;
}

// 0 when a second open file of the file behind fd meets a lock over the range
// (the holder's lock of kOpenFile), ENOLCK when it meets none, or the error.
int SeenByAnotherOpenFile(int fd, off_t start, off_t length) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int other = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (other < 0) return errno;
  bool held = false;
  int error = FcntlLockInTheWay(other, F_WRLCK, start, length, &held, nullptr, LockKind::kOpenFile);
  close(other);
  if (error != 0) return error;
  return held ? 0 : ENOLCK;
}

// The same for a lock of kProcess, which only another process can meet: a child
// asks on the descriptor it inherits (its exit gives up none of this process's
// locks). 0 when it meets a lock of this process (or of a holder the system cannot
// name), ENOLCK when none, EAGAIN when another process's, or the error.
int SeenByAnotherProcess(int fd, off_t start, off_t length) {
  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return errno;
  pid_t self = getpid();
  pid_t child = fork();
  if (child == 0) {
    struct flock request = Request(F_WRLCK, start, length);
    int result = fcntl(fd, F_GETLK, &request) != 0            ? errno
                 : request.l_type == F_UNLCK                  ? ENOLCK
                 : request.l_pid > 0 && request.l_pid != self ? EAGAIN
                                                              : 0;
    ssize_t ignored = write(answer[1], &result, sizeof(result));
    (void)ignored;
    _exit(0);
  }
  int fork_error = errno;
  close(answer[1]);
  int result = child < 0 ? fork_error : EIO;
  if (child > 0) {
    ssize_t got = 0;
    while ((got = read(answer[0], &result, sizeof(result))) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof(result))) result = EIO;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(answer[0]);
  return result;
}

}  // namespace

int SetFcntlLock(int fd, short type, bool wait, off_t start, off_t length, LockKind kind) {
  ServerCall call(ServerCallKind::kMayGiveUp);
  struct flock request = Request(type, start, length);
  int command = kind == LockKind::kOpenFile ? (wait ? F_OFD_SETLKW : F_OFD_SETLK)
                                            : (wait ? F_SETLKW : F_SETLK);
  for (;;) {
    if (fcntl(fd, command, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int FcntlLockInTheWay(int fd, short type, off_t start, off_t length, bool* held, pid_t* holder,
                      LockKind kind) {
  ServerCall call(ServerCallKind::kMayGiveUp);
  struct flock request = Request(type, start, length);
  *held = false;
  if (fcntl(fd, kind == LockKind::kOpenFile ? F_OFD_GETLK : F_GETLK, &request) != 0) return errno;
  *held = request.l_type != F_UNLCK;
  if (holder != nullptr) *holder = *held ? request.l_pid : 0;
  return 0;
}

int FcntlLockLost(int fd, short type, off_t start, off_t length, LockKind kind) {
  ServerCall call(ServerCallKind::kMayGiveUp);
  // Asked as a lock of the same type, the query on the holder's own descriptor sees
  // exactly the locks that the one held would have kept out: none while it is held.
  bool held = false;
  int error = FcntlLockInTheWay(fd, type, start, length, &held, nullptr, kind);
  if (error != 0) return error;
  if (held) return EAGAIN;
  // Nor does it see the holder's own lock, which a client may have lost without a
  // word (a descriptor opened again after the server restarted, without its locks):
  // another holder must meet it.
  return kind == LockKind::kOpenFile ? SeenByAnotherOpenFile(fd, start, length)
                                     : SeenByAnotherProcess(fd, start, length);
}

bool OpenFileLocksHold(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  static std::mutex mutex;
  static std::map<dev_t, bool> measured;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto known = measured.find(st.st_dev);
    if (known != measured.end()) return known->second;
  }
  // A byte some other process probes or locks at the same moment tells nothing:
  // another byte is tried then, and an answer that stays unknown is no.
  std::random_device random;
  Probe result = Probe::kUnknown;
  for (int attempt = 0; attempt < 4 && result == Probe::kUnknown; ++attempt) {
    result = ProbeOnce(fd, kProbeFrom + static_cast<off_t>(random() % kProbeBytes));
  }
  if (result == Probe::kUnknown) return false;
  std::lock_guard<std::mutex> lock(mutex);
  measured[st.st_dev] = result == Probe::kHold;
  return result == Probe::kHold;
}

}  // namespace platform

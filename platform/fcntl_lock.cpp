/*
 * Wraps the fcntl lock calls so that errors come back as return values and callers need not read
 * errno.
 */
#include "platform/fcntl_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Counts start from the beginning of the file, whatever the descriptor's position.
struct flock Request(short type, off_t start, off_t length) {
  struct flock request;
  std::memset(&request, 0, sizeof(request));
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  return request;
}

}  // namespace

int SetFcntlLock(int fd, short type, bool wait, off_t start, off_t length) {
  struct flock request = Request(type, start, length);
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int FcntlLockInTheWay(int fd, short type, off_t start, off_t length, bool* held, pid_t* holder) {
  struct flock request = Request(type, start, length);
  *held = false;
  if (fcntl(fd, F_GETLK, &request) != 0) return errno;
  *held = request.l_type != F_UNLCK;
  // The kernel fills in l_pid only when it reports a conflicting lock, so a free range gives 0.
  if (holder != nullptr) *holder = *held ? request.l_pid : 0;
  return 0;
}

}  // namespace platform

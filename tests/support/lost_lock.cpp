#include "tests/support/lost_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace testing_support {

int DescriptorOf(const std::string& path) {
  char wanted[PATH_MAX];
  if (realpath(path.c_str(), wanted) == nullptr) return -1;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[PATH_MAX];
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(self.c_str(), link, sizeof(link) - 1);
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == wanted) return fd;
  }
  return -1;
}

bool LoseLock(const std::string& path, LockLoss loss) {
  int fd = DescriptorOf(path);
  if (fd < 0) return false;
  // Putting another open file in the descriptor's place closes the first one, which
  // gives up every lock of the process on that file.
  // A descriptor of no open file (O_PATH) refuses every lock call (EBADF).
  int other = open(path.c_str(), (loss == LockLoss::kLockDropped ? O_RDWR : O_PATH) | O_CLOEXEC);
  if (other < 0) return false;
  dup2(other, fd);
  close(other);
  return true;
}

}  // namespace testing_support

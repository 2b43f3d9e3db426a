#include "tools/check/lock_check.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files/shared_mounts.h"
#include "platform/locks/locks.h"

namespace tools::check {

using namespace platform;

namespace {

constexpr char kCheckLock[] = "zeb-setup-check";
// How long a lock of a process that died may take to be freed on a network mount
// before the check calls it kept.
constexpr auto kReleaseWait = std::chrono::seconds(10);
// The most the lock holder tells the checking process (well below the pipe's
// atomic write size).
constexpr size_t kAnswerLength = 400;

}  // namespace

Status CheckLocks(const std::string& directory, std::string* file_system) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::Error(directory + " is not a directory");
  }
  char real[PATH_MAX];
  MountFacts found;
  if (realpath(directory.c_str(), real) == nullptr || !FindMount(real, &found)) {
    return Status::Error("Cannot find the file system of " + directory +
                         " in /proc/self/mountinfo");
  }
  *file_system = found.type;
  Status mount = MountKeepsLocks(found.type, found.options);
  if (!mount.ok()) return mount;

  const std::vector<LockName> lock = {{directory, kCheckLock}};
  std::string folder = directory + "/.locks";
  bool folder_was_there = access(folder.c_str(), F_OK) == 0;
  int ready[2];
  int hold[2] = {-1, -1};
  if (pipe(ready) != 0)
    return Status::Error(std::string("Cannot check: ") + platform::ErrorWords(errno));
  pid_t holder = pipe(hold) == 0 ? fork() : -1;
  if (holder < 0) {
    Status failed = Status::Error(std::string("Cannot check: ") + platform::ErrorWords(errno));
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
    return failed;
  }
  if (holder == 0) {
    // The holder: takes the lock, says so, and waits to be stopped. Should the
    // checking process go first, the end of the pipe ends the holder too.
    close(ready[0]);
    close(hold[1]);
    LockSet held;
    bool granted = false;
    Status locked = held.Lock(lock, /*wait=*/false, &granted);
    // "y", or "n" and why; short enough to pass the pipe in one piece.
    std::string answer = locked.ok() && granted ? "y" : "n" + locked.message();
    answer.resize(std::min<size_t>(answer.size(), kAnswerLength));
    if (write(ready[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
      _exit(1);
    }
    char none;
    while (read(hold[0], &none, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char buffer[kAnswerLength];
  ssize_t got = read(ready[0], buffer, sizeof(buffer));
  std::string answer(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  close(ready[0]);

  Status verdict;
  LockSet mine;
  bool granted = false;
  if (answer == "y") {
    verdict = mine.Lock(lock, /*wait=*/false, &granted);
    if (verdict.ok() && granted) {
      verdict = Status::Error(
          "Locks do not hold in " + directory +
          ": a lock one process holds was granted to another. This file system does not honour "
          "locks; stations would overwrite each other's changes");
    }
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(hold[1]);
  if (answer != "y") {
    // The lock file may be another check's: it stays.
    std::string why = answer.size() > 1 ? answer.substr(1) : "it is held by another process";
    return Status::Error("A first process could not take a lock in " + folder + ": " + why);
  }

  // The holder is gone: its lock must be free, as a station's is when it is switched off.
  auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
  while (verdict.ok() && !granted) {
    verdict = mine.Lock(lock, /*wait=*/false, &granted);
    if (granted || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (verdict.ok() && !granted) {
    verdict = Status::Error("A lock was not freed in " + directory +
                            " when the process holding it died: a station switched off would "
                            "keep the others waiting");
  }
  mine.UnlockAll();
  unlink((folder + "/" + kCheckLock).c_str());
  if (!folder_was_there) rmdir(folder.c_str());
  return verdict;
}

}  // namespace tools::check

#include "tools/check/lock_check.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/locks.h"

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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

bool HasOption(const std::string& options, const std::string& wanted) {
  for (const std::string& option : Split(options, ',')) {
    if (option == wanted) return true;
  }
  return false;
}

// The type and options of the mount that holds path, from /proc/self/mountinfo:
// "36 35 98:0 /root /mnt rw,noatime shared:1 - nfs4 server:/export rw,vers=4.2,...".
// Both the mount's and the file system's options are returned, joined.
bool FindMount(const std::string& path, std::string* type, std::string* options) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  std::ifstream mounts("/proc/self/mountinfo");
  bool found = false;
  for (std::string line; std::getline(mounts, line);) {
    std::vector<std::string> fields = Split(line, ' ');
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 6 || dash + 3 >= fields.size() || fields[2] != device) continue;
    *type = fields[dash + 1];
    *options = fields[5] + "," + fields[dash + 3];
    found = true;  // the last mount on the device is the one in view
  }
  return found;
}

}  // namespace

Status MountKeepsLocks(const std::string& type, const std::string& options) {
  bool nfs = type == "nfs" || type == "nfs4";
  bool smb = type == "cifs" || type == "smb3";
  std::string local;
  if (nfs && HasOption(options, "nolock")) local = "nolock";
  for (const char* option : {"local_lock=all", "local_lock=posix"}) {
    if (nfs && HasOption(options, option)) local = option;
  }
  if (smb && HasOption(options, "nobrl")) local = "nobrl";
  if (type == "fuse.sshfs") local = "sshfs";
  if (local.empty()) return Status::Ok();
  return Status::Error("This " + type + " mount (" + local +
                       ") keeps locks on this machine only: stations on other machines would "
                       "not see them and would overwrite each other's changes. Mount it with "
                       "byte-range locks working (NFS without nolock or local_lock, SMB "
                       "without nobrl)");
}

Status CheckLocks(const std::string& directory, std::string* file_system) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::Error(directory + " is not a directory");
  }
  std::string options;
  if (!FindMount(directory, file_system, &options)) {
    return Status::Error("Cannot find the file system of " + directory +
                         " in /proc/self/mountinfo");
  }
  Status mount = MountKeepsLocks(*file_system, options);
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

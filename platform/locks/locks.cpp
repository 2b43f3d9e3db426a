/*
 * Turns each lock name into a file inside the directory's ".locks" folder and holds a write lock
 * on it through an open descriptor. Lock opens and locks the files one by one and records each
 * descriptor in held_, which is the only record of what the process holds. Closing a recorded
 * descriptor is what releases its lock, so Unlock, UnlockAll and the destructor just close. Public
 * calls first pass through ForgetInherited, so a forked child starts with an empty set.
 */
#include "platform/locks/locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files/fcntl_lock.h"
#include "platform/files/shared_files.h"

namespace platform {
namespace {

std::string FolderOf(const LockName& lock) {
  return lock.directory + "/.locks";
}

// A path as an administrator can find it, whatever the current directory.
std::string Shown(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

Status Unusable(const std::string& what, const std::string& path, const char* cannot, int error) {
  return Status::Error(what + " " + Shown(path) + " cannot be " + cannot + ": " +
                       SharedFileWords(error));
}

// On success the caller owns *fd. When the folder fails, *fd is left untouched, so the caller sets
// it to -1 beforehand to know whether there is something to close.
Status OpenLockFile(const LockName& lock, int* fd) {
  std::string folder = FolderOf(lock);
  if (MakeSharedFolder(folder) != 0) return Unusable("the lock folder", folder, "made", errno);
  std::string path = folder + "/" + lock.name;
  // The folder is opened without following a link too, and the file through it:
  // a link put in its place after it was made would lead the file elsewhere.
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return Unusable("the lock file", path, "opened", errno);
  *fd = OpenSharedAt(folder_fd, lock.name, O_RDWR | O_CREAT | O_CLOEXEC);
  // Saved before close, which may overwrite errno.
  int error = errno;
  close(folder_fd);
  if (*fd < 0) return Unusable("the lock file", path, "opened", error);
  return Status::Ok();
}

// Returns 0 when locked, EAGAIN/EACCES when another process holds it, or an error
// (ENOLCK where the file system keeps no locks).
int LockWhole(int fd, bool wait) {
  return SetFcntlLock(fd, F_WRLCK, wait);
}

}  // namespace

LockSet::~LockSet() {
  UnlockAll();
}

// The locks belong to the process that took them, so closing the child's copies leaves the
// parent's locks in place. owner_ starts at 0, so the first call merely records the process.
void LockSet::ForgetInherited() {
  if (owner_ == getpid()) return;
  for (auto& [name, fd] : held_) close(fd);
  held_.clear();
  owner_ = getpid();
}

bool LockSet::Holds(const LockName& name) {
  ForgetInherited();
  return held_.count(name) != 0;
}

Status LockSet::Lock(const std::vector<LockName>& names, bool wait, bool* granted,
                     LockName* failed) {
  std::vector<LockName> wanted;
  for (const LockName& name : names) {
    // A held file must not be opened again: closing any second descriptor of it would drop the
    // process's lock.
    if (!Holds(name)) wanted.push_back(name);
  }
  std::sort(wanted.begin(), wanted.end());
  // A name given twice would be opened twice and its first descriptor lost from held_: b, a, b
  // becomes a, b.
  wanted.erase(
      std::unique(wanted.begin(), wanted.end(),
                  [](const LockName& a, const LockName& b) { return !(a < b) && !(b < a); }),
      wanted.end());
  std::vector<LockName> taken;
  *granted = true;
  for (const LockName& name : wanted) {
    int fd = -1;
    Status opened = OpenLockFile(name, &fd);
    int error = opened.ok() ? LockWhole(fd, wait) : -1;
    if (error == 0) {
      held_[name] = fd;
      taken.push_back(name);
      continue;
    }
    if (fd >= 0) close(fd);
    // Undoes only what this call took; names held before it stay held.
    for (const LockName& undo : taken) Unlock(undo);
    *granted = false;
    // A refusal is no error: the status is Ok and *granted is false.
    if (opened.ok() && (error == EAGAIN || error == EACCES)) return Status::Ok();
    if (failed != nullptr) *failed = name;
    if (!opened.ok()) return opened;
    return Unusable("the lock file", FolderOf(name) + "/" + name.name, "locked", error);
  }
  return Status::Ok();
}

Status LockSet::Verify(const LockName& name) {
  ForgetInherited();
  std::string path = FolderOf(name) + "/" + name.name;
  auto it = held_.find(name);
  if (it == held_.end()) return Status::Lost("the lock file " + Shown(path) + " is not held");
  int error = FcntlLockLost(it->second, F_WRLCK, 0, 0, LockKind::kProcess);
  if (error == 0) return Status::Ok();
  return Status::Lost("the lock file " + Shown(path) + " is no longer held: " +
                      (error == EAGAIN   ? "another process holds it"
                       : error == ENOLCK ? "nobody holds it"
                                         : ErrorWords(error)));
}

void LockSet::Unlock(const LockName& name) {
  ForgetInherited();
  auto it = held_.find(name);
  if (it == held_.end()) return;
  close(it->second);  // closing the only descriptor releases the fcntl lock
  held_.erase(it);
}

void LockSet::UnlockAll() {
  ForgetInherited();
  for (auto& [name, fd] : held_) close(fd);
  held_.clear();
}

LockSet& HeldLocks() {
  static LockSet locks;
  return locks;
}

}  // namespace platform

/*
 * Takes named locks between processes as fcntl write locks on files in a .locks folder. A LockSet
 * keeps one open descriptor per held name, and closing it gives the lock up. Lock grants all the
 * names asked for or none of the new ones, and the methods first drop whatever a fork left in the
 * set.
 */
#include "platform/locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/shared_files.h"

namespace platform {
namespace {

Status OpenLockFile(const LockName& lock, int* fd) {
  std::string folder = lock.directory + "/.locks";
  if (MakeSharedFolder(folder) != 0) {
    return Status::Error("Cannot make the lock folder " + folder + ": " + std::strerror(errno));
  }
  std::string path = folder + "/" + lock.name;
  *fd = OpenShared(path, O_RDWR | O_CREAT | O_CLOEXEC);
  if (*fd < 0) return Status::Error("Cannot open the lock " + path + ": " + std::strerror(errno));
  return Status::Ok();
}

// Returns 0 when locked, EAGAIN/EACCES when another process holds it, or an error.
int LockWhole(int fd, bool wait) {
  struct flock request;
  // Zero l_start and l_len with SEEK_SET cover the whole file, however far it grows.
  std::memset(&request, 0, sizeof(request));
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

LockSet::~LockSet() {
  UnlockAll();
}

void LockSet::ForgetInherited() {
  // A forked child inherits the descriptors but not the locks, so its closes leave the parent's
  // locks in place.
  if (owner_ == getpid()) return;
  for (auto& [name, fd] : held_) close(fd);
  held_.clear();
  owner_ = getpid();
}

bool LockSet::Holds(const LockName& name) {
  ForgetInherited();
  return held_.count(name) != 0;
}

Status LockSet::Lock(const std::vector<LockName>& names, bool wait, bool* granted) {
  std::vector<LockName> wanted;
  for (const LockName& name : names) {
    // A held name is not opened again: closing any descriptor of a file drops this process's fcntl
    // locks on it.
    if (!Holds(name)) wanted.push_back(name);
  }
  // One order for everyone keeps two waiting calls from each holding what the other wants; b, a, b
  // becomes a, b.
  std::sort(wanted.begin(), wanted.end());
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
    // Only this call's locks are undone; those held earlier stay.
    for (const LockName& undo : taken) Unlock(undo);
    *granted = false;
    if (!opened.ok()) return opened;
    // Busy is no error: the caller must look at granted.
    if (error == EAGAIN || error == EACCES) return Status::Ok();
    return Status::Error("Cannot lock " + name.name + ": " + std::strerror(error));
  }
  return Status::Ok();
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

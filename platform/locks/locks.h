// Named locks between processes, standing in for the file server's logical record
// locks. Each name has a lock file in the lock folder of a directory (".locks"
// beside the data of a drive), locked with fcntl: two stations are two processes,
// and a process that dies loses its locks, as a dropped connection does on a file
// server. A set of names is locked in sorted order, so that two stations waiting
// for overlapping sets cannot deadlock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

struct LockName {
  std::string directory;  // directory whose lock folder holds the lock file
  std::string name;       // file name of the lock: letters, digits, "_", "-", "."
  bool operator<(const LockName& other) const {
    return directory != other.directory ? directory < other.directory : name < other.name;
  }
};

class LockSet {
 public:
  ~LockSet();
  // Locks every name not yet held. With wait, blocks until all are granted; without,
  // grants all or none and sets *granted accordingly. A lock that cannot be asked
  // for at all (its folder or file unusable, a file system that keeps no locks) is
  // no refusal: the status fails, saying what could not be done and the system's
  // reason, *failed (when given) becomes that lock, and none of the names is held.
  Status Lock(const std::vector<LockName>& names, bool wait, bool* granted,
              LockName* failed = nullptr);
  void Unlock(const LockName& name);
  void UnlockAll();
  bool Holds(const LockName& name);
  // Whether a lock of the set is still held, asked without taking it again
  // (FcntlLockLost), before a write it guards: a lock that is no longer held (the
  // file server gave it up with the connection, another process has it now) fails
  // with Status::Kind::kLost, and stays in the set, untaken, until it is unlocked.
  Status Verify(const LockName& name);

 private:
  // A child process holds none of its parent's locks: forget what was inherited.
  void ForgetInherited();
  std::map<LockName, int> held_;  // name -> open descriptor of its lock file
  int owner_ = 0;                 // process the held locks belong to
};

// The process's one set of held locks.
LockSet& HeldLocks();

}  // namespace platform

// Who holds a lock, for the administrator's tools: a restore must not replace the
// files under a working station, and a backup that waits says for whom.
//
// The lock is any fcntl lock on the file (the record locks of platform/locks/locks.h,
// the index kit's lock on a map file, a station's own lock, a lock of the open file
// whose holder is found among the descriptors of this machine's processes). A
// station's own lock names its holder through the note the holder left in it
// (program_lock.h), on this machine or another; the holder of another lock on this
// machine is named by the station whose lock that process holds (found through
// those notes, which every account of the store may read) or the ZEB_STATION it was
// started with; of a process on another machine it knows only that there is one.
//
// Asking opens the file and closes it again, which gives up every lock of the
// process's kind this process holds on it: ask only about files whose locks this
// process does not hold.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

struct LockHolder {
  bool held = false;
  int pid = 0;          // on this machine; 0 when the holder is elsewhere
  std::string station;  // "station 3", "process 1234", "a process on another machine"
};

// A file that does not exist is held by no one.
Status FindLockHolder(const std::string& host_path, LockHolder* holder);

// True when the descriptor is a terminal (for progress lines that only a person
// watching should get).
bool IsTerminal(int fd);

}  // namespace platform

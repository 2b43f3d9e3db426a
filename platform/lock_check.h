// Whether the file system under a store directory keeps the locks the stations rely
// on: a lock that one process holds is refused to every other, and a process that
// dies (a station switched off) loses its locks at once. Network file systems keep
// them only when mounted for it (NFS without "nolock", SMB without "nobrl"); this
// check is what an administrator runs on the mount at hand before a store goes live
// there (zeb-setup --check-locks).
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// Takes a lock in directory's lock folder from a second process, proves that this
// process is refused it, stops the holder and proves the lock is then free; also
// refuses a mount whose options keep locks on this machine only, which no test
// between two processes of one machine could show. *file_system: the type of the
// file system found. The failure says plainly what does not hold.
Status CheckLocks(const std::string& directory, std::string* file_system);

// The verdict on a mount from its file system type and mount options ("rw,nolock").
Status MountKeepsLocks(const std::string& type, const std::string& options);

}  // namespace platform

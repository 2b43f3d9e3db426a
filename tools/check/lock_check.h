// Whether the file system under a store directory keeps the locks the stations rely
// on: a lock that one process holds is refused to every other, and a process that
// dies (a station switched off) loses its locks at once. Network file systems keep
// them only when mounted for it (NFS without "nolock", SMB without "nobrl"); this
// check is what an administrator runs on the mount at hand before a store goes live
// there (zeb-setup --check-locks).
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

namespace tools::check {

// Takes a lock in directory's lock folder from a second process, proves that this
// process is refused it, stops the holder and proves the lock is then free; also
// refuses a mount whose options keep locks on this machine only, which no test
// between two processes of one machine could show (platform::MountKeepsLocks). *file_system: the
// type of the file system found. The failure says plainly what does not hold.
platform::Status CheckLocks(const std::string& directory, std::string* file_system);

// What CheckLocks cannot see, for the administrator who runs it.
extern const char kLocksCheckOneMachine[];

// The check of a store directory shared between two machines, run at the same time
// on both (zeb-setup --check-shared): each leaves a file in a folder of the
// directory, in which it beats while it runs, and the two find each other by those
// files alone, so that a file system whose locks stay on each machine is named as
// such. Each then looks whether the other's lock shows; where it does, the two take
// turns, signalling each other through byte-range locks. It proves what no check
// on one machine can:
//   - a lock held on one machine is refused on the other;
//   - what one machine writes under a lock, the other reads under that lock, the
//     ways the stations read on this file system (the index kit's reads: a mapping
//     on the machine's own disk, pread with the cache dropped on a network file
//     system; pread on a file kept open; a fresh open), round after round, both
//     over bytes the file holds and in files that grow, lengthened first and then
//     written or written past their end: a network client whose cache does not
//     follow the locks shows the bytes from before, zeros, or a file cut short;
//   - a journal file made or removed on one machine is seen so on the other at once;
//   - a lock whose holder on the other machine is killed is freed.
// Both machines read and write, so each reports what it saw itself. say gets each
// line to show as the check goes (waiting, findings); a failure names every check
// that did not hold. rounds: the reading rounds each machine does.
struct SharedCheckLimits {
  int rounds = 100;
  int names = 20;
  int partner_wait_seconds = 120;  // for the other machine's check to start
  int answer_wait_seconds = 30;    // for the other machine's next step
  // A file of another check whose beat has not moved for this long, and that was
  // last written this long before this check's own, is what a stopped check left.
  int leftover_seconds = 15;
};
platform::Status CheckShared(const std::string& directory, const SharedCheckLimits& limits,
                             const std::function<void(const std::string&)>& say);

}  // namespace tools::check

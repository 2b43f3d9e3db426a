// What a store's mount is, and whether stations may work on it: the verdict that
// zeb-setup's checks give a mount, which the programs' start and zeb-setup's making
// of a store give too, in the same words, so that a store is not first refused by
// the check and then used all the same.
//
// From the mount alone (its file system type, source and options) some mounts are
// known to fail a store: those whose locks stay on one machine (NFS with nolock or
// local_lock, SMB with nobrl, sshfs) and MooseFS, whose clients read a file another
// machine lengthened as zeros or short. Such a mount is refused
// unless the administrator has run zeb-setup --check-shared on it, on two machines,
// and it passed: the check then records the pass on the machine where it ran.
//
// The record is the machine's, not the store's: a file every counter account may
// write could be planted to switch the refusal off. It lives in a folder only the
// superuser may change (PassedChecksFile(): root's, not writable by group or others,
// nor is any folder above it, but for a sticky one such as /tmp), one line per
// mount, and a file that is not kept so is not believed. A line says
//   passed DATE VERSION TYPE SOURCE OPTIONS
// (DATE as 2027-01-04, VERSION the suite's, TYPE, SOURCE and OPTIONS as the mount
// table spells them, without blanks), and counts only for a mount whose type, source
// and options are all the same as when it passed: a mount changed since (nolock
// added) is refused again until the check passes on it anew.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// Where the machine keeps the passes of zeb-setup --check-shared: the file
// ZEB_PASSED_CHECKS names (an absolute path; it is believed on the same terms), else
// kPassedChecksFile.
inline constexpr char kPassedChecksFile[] = "/var/lib/zeb/shared-checks";
std::string PassedChecksFile();

// A mount as /proc/self/mountinfo has it. options: the mount's and the file
// system's options, joined ("rw,relatime,vers=4.2,...").
struct MountFacts {
  std::string point;
  std::string type;  // "nfs4", "fuse.glusterfs", "ext4"
  std::string source;
  std::string options;
};

// The mount a path lies on, from the mount table alone, so that nothing asks a file
// server that may not answer: path must be absolute and free of links (as getcwd
// and realpath give it). False when the table cannot be read.
bool FindMount(const std::string& path, MountFacts* mount);

// Whether the file system type is one of a file server (NFS, SMB, FUSE).
bool NetworkMountType(const std::string& type);

// The verdict on a mount's locks from its type and options, in the words of
// zeb-setup --check-locks: refused where the locks stay on this machine.
Status MountKeepsLocks(const std::string& type, const std::string& options);

// The verdict on a store on the mount, from the mount alone: MountKeepsLocks, and
// a mount known to serve stale bytes; refused either way unless passed_checks (the
// machine's record, PassedChecksFile()) has a pass of zeb-setup --check-shared on
// this very mount.
Status MountServesAStore(const MountFacts& mount,
                         const std::string& passed_checks = PassedChecksFile());

// MountServesAStore for the directory (absolute and free of links; the current
// directory when empty).
Status DirectoryServesAStore(const std::string& directory = "");

// Records that zeb-setup --check-shared passed on the mount today, replacing an
// earlier line of the same mount. Only the superuser can; the failure says why.
Status RecordPassedCheck(const MountFacts& mount,
                         const std::string& passed_checks = PassedChecksFile());

}  // namespace platform

// Putting a store back from an archive, all or nothing. The archive's files are
// first read into the restore's own folder beside the store (platform/files/
// restore_journal.h) and given every check of --verify there, as a store of their
// own; a failing archive leaves the target as it was. Into a new or empty directory
// the store is made as zeb-setup makes one (the directory mode 2770, of the store's
// group; every file 0660). Over a store, only when no station holds any of its
// locks: the refusal names the station and the lock. Then the journal is written
// and the files take their places; a journal lying beside a restored index belongs
// to the files it replaces and is set aside under a name of its own
// (NAME.JNL.restored-YYYYMMDD-HHMMSS), as is a redo log that holds anything, never
// rolled onto the restored files. The
// result is verified as the archive was; a move that fails, or a result that does
// not verify, is undone. A restore that is stopped (killed, the power cut) is
// finished or undone by the next restore, backup or station start of the store.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/backup/manifest.h"
#include "tools/backup/verify.h"

namespace tools::backup {

struct RestoreOptions {
  std::string group;  // for a new directory; empty: the group it gets when made
};

struct RestoreResult {
  Manifest manifest;
  StoreSummary summary;
  // For a person: what a restore that had stopped left and how it was settled, and
  // what of this one's own folder is left for the next one to remove.
  std::vector<std::string> notes;
  std::vector<std::string> set_aside;  // journals set aside, "OLD -> NEW"
};

platform::Status RestoreArchive(const std::string& archive, const std::string& directory,
                                const RestoreOptions& options, RestoreResult* result);

}  // namespace tools::backup

// Putting a store back from an archive. The archive is read and checked whole
// before anything is written (archive.h). Into a new or empty directory the store
// is made as zeb-setup makes one (the directory mode 2770, of the store's group;
// every file 0660). Over a store, only when no station holds any of its locks: the
// refusal names the station and the lock. Every file is first written under a
// temporary name beside its place; only when all are on the disk do they take the
// store's names, so a full disk leaves the directory as it was. A journal lying
// beside a restored index belongs to the files it replaces: it is set aside under
// a name of its own (NAME.JNL.restored-YYYYMMDD-HHMMSS), never rolled onto the
// restored files. The result is verified as the archive was.
#pragma once

#include <string>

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
  std::vector<std::string> set_aside;  // journals set aside, "OLD -> NEW"
};

platform::Status RestoreArchive(const std::string& archive, const std::string& directory,
                                const RestoreOptions& options, RestoreResult* result);

}  // namespace tools::backup

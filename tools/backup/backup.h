// Taking a backup of a store: the consistent copy (snapshot.h), its manifest, the
// archive written (archive.h) and read back and checked (verify.h); only then are
// the oldest of the store's archives beyond the number to keep removed.
//
// The folder of the archives may be one the store's group can add to (mode 3770:
// nobody removes another's file there). So a file named as one of the store's
// archives is removed by --keep only when it is a regular file of this account,
// stamped no later than now, and verifies as an archive of this store; the archive
// just made is never removed, and the others are left, each said with why.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/backup/manifest.h"
#include "tools/backup/snapshot.h"
#include "tools/backup/verify.h"

namespace tools::backup {

struct BackupOptions {
  std::string store;  // the store directory
  // Empty: a new name in the folder "backups" beside the store. A folder: a new
  // name in it. Anything else: the archive's own name.
  std::string archive;
  std::optional<size_t> keep;
  SnapshotOptions snapshot;
  std::string suite_version;
};

struct BackupResult {
  std::string archive;
  Manifest manifest;
  StoreSummary summary;
  std::chrono::microseconds held{0};
  uint64_t archive_bytes = 0;
  std::string settled;                     // a restore that had stopped, settled first
  std::vector<std::string> saves_settled;  // saves stations left half done, settled first
  std::vector<std::string> left_over;      // staged archives of backups that died, removed
  std::vector<std::string> removed;        // by --keep
  std::vector<std::string> kept;           // named as the store's archives but not removed: why
};

platform::Status BackUpStore(const BackupOptions& options, BackupResult* result);

// The newest archive of the store in folder that this account made, stamped no
// later than now, and that verifies; its path and manifest. NotFound when there is
// none. Names found and not taken are said in *passed over, with why.
platform::Status NewestSoundArchive(const std::string& folder, const std::string& store_name,
                                    std::string* archive, Manifest* manifest,
                                    std::vector<std::string>* passed_over);

}  // namespace tools::backup

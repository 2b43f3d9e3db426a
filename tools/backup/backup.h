// Taking a backup of a store: the consistent copy (snapshot.h), its manifest, the
// archive written (archive.h) and read back and checked (verify.h); only then are
// the oldest of the store's archives beyond the number to keep removed.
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
  std::string store;    // the store directory
  std::string archive;  // empty: backups/STORE-YYYYMMDD-HHMMSS.tar.zst beside the store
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
  std::vector<std::string> removed;  // by --keep
};

platform::Status BackUpStore(const BackupOptions& options, BackupResult* result);

}  // namespace tools::backup

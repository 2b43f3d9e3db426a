// Whether a store archive, or a store restored from one, can be trusted: every
// file as long as the manifest says and matching its checksum; every index sound
// against its map file (the index kit's checker) and pointing only at records its
// data file holds. The summary says, for a person, what the copy holds.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/backup/manifest.h"

namespace tools::backup {

struct IndexSummary {
  std::string name;
  uint32_t records = 0;
};

struct StoreSummary {
  size_t files = 0;
  uint64_t bytes = 0;
  int customers = 0;
  int ar_transactions = 0;
  int departments = 0;
  std::vector<IndexSummary> indexes;
};

// Checks the store in directory against the manifest. The current directory
// becomes the store's, and every drive stands for it, for the rest of the process.
// The failure names the file and what is wrong with it.
platform::Status VerifyStoreDirectory(const std::string& directory, const Manifest& manifest,
                                      StoreSummary* summary);

// A private temporary directory (mode 0700) to check a copy of a store in; what names it.
platform::Status MakeScratchDirectory(const std::string& what, std::string* made);

// Reads the archive (archive.h) into a private temporary directory, then checks its
// files there as a store of their own; the directory is removed at the end. The
// archive may be reached through a link only with follow_link.
platform::Status VerifyArchive(const std::string& path, bool follow_link, Manifest* manifest,
                               StoreSummary* summary);

// The lines a person reads after a verify.
std::string SummaryText(const Manifest& manifest, const StoreSummary& summary);

}  // namespace tools::backup

// Where a store's archives go by default, and which files of a folder are the
// store's archives: files named STORE-YYYYMMDD-HHMMSS.tar.zst (a second one in the
// same second gets "-2", then "-3", before ".tar.zst") in a folder "backups" beside
// the store directory. A name is no proof: the folder may be one the store's group
// adds to, so the caller also asks who made a file and what it holds.
#pragma once

#include <string>
#include <vector>

namespace tools::backup {

// A free name in the folder for an archive of the store taken at stamp
// (YYYYMMDD-HHMMSS).
std::string FreeArchiveName(const std::string& folder, const std::string& store,
                            const std::string& stamp);

struct ArchiveName {
  std::string path;
  std::string stamp;  // YYYYMMDD-HHMMSS
  int number = 1;     // of the archives taken in that second
};

// The files of the folder named as the store's archives, oldest first by name.
std::vector<ArchiveName> StoreArchives(const std::string& folder, const std::string& store);

// Staged archives (NAME.part-PID) that a backup which no longer runs left in the
// folder: NAME is one of the store's archive names, or archive_name; only those of
// this account.
std::vector<std::string> LeftStagedArchives(const std::string& folder, const std::string& store,
                                            const std::string& archive_name);

}  // namespace tools::backup

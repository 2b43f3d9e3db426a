// Where a store's archives go by default, and which of them --keep counts: files
// named STORE-YYYYMMDD-HHMMSS.tar.zst (a second one in the same second gets "-2",
// then "-3", before ".tar.zst") in a folder "backups" beside the store directory.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace tools::backup {

// A free name in the folder for an archive of the store taken at stamp
// (YYYYMMDD-HHMMSS).
std::string FreeArchiveName(const std::string& folder, const std::string& store,
                            const std::string& stamp);

// The store's archives in the folder, oldest first.
std::vector<std::string> StoreArchives(const std::string& folder, const std::string& store);

// Removes the oldest of the store's archives beyond the newest keep; says which.
platform::Status KeepNewest(const std::string& folder, const std::string& store, size_t keep,
                            std::vector<std::string>* removed);

}  // namespace tools::backup

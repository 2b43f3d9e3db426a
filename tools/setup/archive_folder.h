// The folder a new store's backups go to (zeb-backup's default: "backups" beside
// the store), made by zeb-setup so that the store's backup account, which may not
// write the store's parent folder, can add its archives there: of the store's
// group, mode 3770 (every account of the group may add an archive, none remove or
// replace another's).
#pragma once

#include <string>

namespace tools::setup {

// Makes the folder beside the store directory when it is not there. Says, for a
// person, why it could not be made and how to make it; empty when it is there.
std::string PrepareArchiveFolder(const std::string& store);

}  // namespace tools::setup

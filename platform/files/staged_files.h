// Files written whole under a temporary name beside their place and put there only
// when every byte has reached the disk, for the tools that write archives and
// restore stores: a full disk or a failed write leaves the old file (or none) in
// place and the temporary one removed, never half a file under the real name.
// Several files can be staged first and placed afterwards, one rename each.
//
// Staged files are made with the store's mode (shared_files.h) and belong to the
// group of their directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The temporary name of a file being staged: beside it, marked with this process.
std::string StagedPathOf(const std::string& final_path);

// Writes content to the staged name of final_path and waits for the disk.
Status WriteStagedFile(const std::string& final_path, std::string_view content);

// For a writer of its own (a library writing to a descriptor): opens the staged
// name of final_path, new and empty; FinishStagedFile waits for the disk and closes.
Status OpenStagedFile(const std::string& final_path, int* fd);
Status FinishStagedFile(const std::string& final_path, int fd);

// Gives the staged file its final name. Without may_replace a file already there
// is kept and the placing refused.
Status PlaceStagedFile(const std::string& final_path, bool may_replace);
// Removes the staged file, if there is one.
void DropStagedFile(const std::string& final_path);

// Waits until the directory's entries (files placed, removed) are on the disk.
Status SyncDirectoryOf(const std::string& path);

}  // namespace platform

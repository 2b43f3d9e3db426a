// A store archive: one tar file compressed with zstd, written and read through
// libarchive. Its first member is the manifest (manifest.h), then each store file
// as "store/NAME", mode 0660.
//
// Writing goes to a temporary name beside the archive, reaches the disk, and only
// then takes the archive's name, which it never takes from another file: a full
// disk or a failed write leaves no archive and no temporary file behind. Reading
// takes the whole archive into memory and accepts it only when it is whole: no
// damage libarchive sees, the manifest first, every member listed in it and every
// file it lists present, each with its length and checksum.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/backup/manifest.h"
#include "tools/backup/snapshot.h"

namespace tools::backup {

// Builds the manifest of the files (their lengths and checksums).
Manifest ManifestOf(const std::vector<FileCopy>& files);

// Writes the archive at path, refusing to replace a file there.
platform::Status WriteArchive(const std::string& path, const Manifest& manifest,
                              const std::vector<FileCopy>& files);

// Reads and checks the whole archive. A failure names the archive and what is wrong.
platform::Status ReadArchive(const std::string& path, Manifest* manifest,
                             std::vector<FileCopy>* files);

}  // namespace tools::backup

// A store archive: one tar file compressed with zstd, written and read through
// libarchive. Its first member is the manifest (manifest.h), then each store file
// as "store/NAME", mode 0660.
//
// Writing goes to a temporary name beside the archive that only this account can
// open, reaches the disk, gets the archive's mode (0640: the owner alone may change
// it, the store's group may read it) and only then takes the archive's name, which
// it never takes from another file: a full disk or a failed write leaves no archive
// and no temporary file behind. Reading goes member by member into files of a
// directory, each checked as it comes: the manifest first, every member listed in
// it and none twice, never a byte past the length the manifest gives (a member
// that says it is longer is refused before it is read), each with its checksum,
// and at the end every listed file present. Memory stays a buffer's worth whatever
// the archive holds; names are shown as Printable gives them.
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

// Reads and checks the whole archive, writing each store file into directory under
// its own name (directory must not hold it yet; a failure leaves what was written
// for the caller to remove). The archive may be reached through a link only with
// follow_link. A failure names the archive and what is wrong.
platform::Status ExtractArchive(const std::string& path, bool follow_link,
                                const std::string& directory, Manifest* manifest);

}  // namespace tools::backup

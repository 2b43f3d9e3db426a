/*
 * Packs a store's files and their manifest into a zstd-compressed tar, and unpacks one again while
 * checking it against that manifest. WriteArchive streams the members through libarchive into a
 * staged file, which gets its final name only after the close, the mode and the sync have
 * succeeded. ExtractArchive relies on the order of writing: the first member is decoded into the
 * caller's Manifest, and each later member is looked up there for its name, length and checksum.
 */
#include "tools/backup/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "platform/files/archive_files.h"
#include "platform/files/staged_files.h"
#include "tools/backup/progress.h"

namespace tools::backup {
namespace {

// Recorded in the tar header only; ExtractArchive does not read it back.
constexpr int kMemberMode = 0660;
constexpr mode_t kArchiveMode = 0640;
// A store's manifest lists some thirty files; no sound one comes near this.
constexpr uint64_t kMostManifestBytes = 1 << 20;

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;
using EntryPtr = std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)>;

// libarchive may have no text for an error, and a std::string must not be built from a null
// pointer.
std::string LibraryError(struct archive* archive) {
  const char* text = archive_error_string(archive);
  return text != nullptr ? text : "unknown error";
}

// The size goes into the header ahead of the data, so bytes must be complete by now. On false the
// reason stays in the archive handle, where WriteArchive fetches it.
bool AddMember(struct archive* archive, const std::string& name, const std::string& bytes) {
  EntryPtr entry(archive_entry_new(), &archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), kMemberMode);
  // Members carry the time of packing, so two archives of the same files need not be equal byte
  // for byte.
  archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
  if (archive_write_header(archive, entry.get()) != ARCHIVE_OK) return false;
  size_t done = 0;
  // libarchive may take fewer bytes than offered, so the loop goes on from done. An empty file
  // skips it and is a header alone. Zero counts as failure, since repeating without progress would
  // never end.
  while (done < bytes.size()) {
    la_ssize_t n = archive_write_data(archive, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t TotalBytes(const std::vector<FileCopy>& files) {
  uint64_t total = 0;
  for (const FileCopy& file : files) total += file.bytes.size();
  return total;
}

}  // namespace

// Fills in the file list only; BackUpStore adds the version, stations, time and store name before
// writing.
Manifest ManifestOf(const std::vector<FileCopy>& files) {
  Manifest manifest;
  for (const FileCopy& file : files) {
    manifest.files.push_back({file.name, file.bytes.size(), Sha256Hex(file.bytes)});
  }
  return manifest;
}

platform::Status WriteArchive(const std::string& path, const Manifest& manifest,
                              const std::vector<FileCopy>& files) {
  int fd = -1;
  platform::Status status = platform::OpenPrivateStagedFile(path, &fd);
  if (!status.ok()) return status;
  ArchivePtr archive(archive_write_new(), &archive_write_free);
  // The chain stops at the first failure, so no step runs on a handle that an earlier one left
  // unready. The manifest goes in first because ExtractArchive refuses any other first member.
  bool written = archive != nullptr && archive_write_add_filter_zstd(archive.get()) == ARCHIVE_OK &&
                 archive_write_set_format_pax_restricted(archive.get()) == ARCHIVE_OK &&
                 archive_write_open_fd(archive.get(), fd) == ARCHIVE_OK &&
                 AddMember(archive.get(), std::string(kManifestMember), EncodeManifest(manifest));
  Progress progress("Writing " + path, files.size(), TotalBytes(files));
  for (size_t i = 0; written && i < files.size(); ++i) {
    written = AddMember(archive.get(), std::string(kStoreFolder) + files[i].name, files[i].bytes);
    progress.FileDone(files[i].bytes.size());
  }
  progress.Finish();
  // Closing writes out what the compressor and the tar format still hold, so a full disk may show
  // only here. Unchecked, a cut-off archive could get the final name.
  if (written) written = archive_write_close(archive.get()) == ARCHIVE_OK;
  if (!written) {
    // A null handle means that it could not be allocated, hence ENOMEM; that is above zero, so
    // strerror gives the text and LibraryError is not called with null. libarchive also has a
    // negative code of its own, for which its own text is used.
    int error = archive ? archive_errno(archive.get()) : ENOMEM;
    std::string why = error > 0 ? std::strerror(error) : LibraryError(archive.get());
    status = platform::Status::OfKind(
        error == ENOSPC || error == EDQUOT ? platform::Status::Kind::kNoSpace
                                           : platform::Status::Kind::kFailed,
        "Cannot write " + path + ": " + why + "; nothing was written");
    // The handle goes before the descriptor, which libarchive may still use while it is being
    // freed. archive_write_open_fd leaves closing the descriptor to its caller.
    archive.reset();
    platform::CloseFile(fd);
    platform::DropStagedFile(path);
    return status;
  }
  archive.reset();
  // Readable by the store's group only once whole; never writable but by its owner.
  status = platform::SetOpenFileMode(fd, kArchiveMode, path);
  if (status.ok()) {
    status = platform::SyncAndClose(fd, path);
  } else {
    platform::CloseFile(fd);
  }
  // The contents are synced before the name is given, and the directory after it, so that the new
  // name also outlasts a crash.
  if (status.ok()) status = platform::PlaceStagedFile(path, false);
  if (status.ok()) status = platform::SyncDirectoryOf(path);
  platform::DropStagedFile(path);
  return status;
}

// *manifest is written as soon as the first member has been read, so after a failure it may be
// filled all the same; go by the Status.
platform::Status ExtractArchive(const std::string& path, bool follow_link,
                                const std::string& directory, Manifest* manifest) {
  auto damaged = [&](const std::string& what) {
    return platform::Status::Damaged(path + " is damaged: " + what);
  };
  int fd = -1;
  uint64_t archive_bytes = 0;
  platform::Status status = platform::OpenRegularFile(path, follow_link, &fd, &archive_bytes);
  if (!status.ok()) return status;
  // Declared before the archive, so closed after libarchive is done with it.
  struct Closer {
    int fd;
    ~Closer() { platform::CloseFile(fd); }
  } closer{fd};
  ArchivePtr archive(archive_read_new(), &archive_read_free);
  if (archive == nullptr) return platform::Status::Error("Cannot read " + path + ": out of memory");
  // With only zstd and tar enabled, another archive format such as zip is not recognised.
  archive_read_support_filter_zstd(archive.get());
  archive_read_support_format_tar(archive.get());
  if (archive_read_open_fd(archive.get(), fd, 1 << 16) != ARCHIVE_OK) {
    // Opening reads the first block already: a file that opens but does not
    // begin as an archive is damaged.
    int error = archive_errno(archive.get());
    // These two say that the file could not be read, not that its contents are bad, so they are
    // not reported as damage.
    if (error == EACCES || error == EIO) {
      return platform::Status::FromErrno(error, "Cannot read " + path);
    }
    return damaged(LibraryError(archive.get()));
  }
  bool have_manifest = false;
  // Serves two checks: an insert that fails shows a repeated member, and after the last member the
  // set tells which listed files never came.
  std::set<std::string> seen;
  // Empty until the manifest gives the totals. Store members are accepted only after that, so it
  // is set wherever FileDone is called.
  std::optional<Progress> progress;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    struct archive_entry* entry = nullptr;
    int next = archive_read_next_header(archive.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return damaged(LibraryError(archive.get()) + " (cut short?)");
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    std::string shown = Printable(name);
    // Directories and symbolic links stop here, before a name is made into a path.
    if (archive_entry_filetype(entry) != AE_IFREG) return damaged(shown + " is not a plain file");
    // What a member may hold is known before a byte of it is read: the manifest's
    // length, or a bound on the manifest itself.
    uint64_t most = kMostManifestBytes;
    const ManifestEntry* listed = nullptr;
    std::string file_name;
    if (have_manifest) {
      if (name.rfind(kStoreFolder, 0) != 0) return damaged("it holds " + shown + ", no store file");
      file_name = name.substr(kStoreFolder.size());
      // Only names that DecodeManifest accepted get past this lookup, and it refuses a slash, so
      // what is added to directory below is a single path component.
      listed = manifest->Find(file_name);
      if (listed == nullptr) {
        return damaged("it holds " + Printable(file_name) + ", which its manifest does not list");
      }
      if (!seen.insert(file_name).second)
        return damaged("it holds " + Printable(file_name) + " twice");
      most = listed->length;
    } else if (name != kManifestMember) {
      return damaged("it does not begin with its manifest");
    }
    // With 4096 bytes listed, a header declaring 4097 is refused here, while a smaller size goes
    // on and is judged after reading. A header without a size is held to the limit by the count in
    // the read loop.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > most) {
      return listed == nullptr
                 ? damaged("its manifest is longer than any manifest")
                 : damaged(Printable(file_name) + " holds " +
                           std::to_string(archive_entry_size(entry)) +
                           " bytes where the manifest says " + std::to_string(listed->length));
    }
    std::string manifest_text;
    int out = -1;
    std::string out_path = directory + "/" + file_name;
    // The manifest is gathered in memory and gets no file, so out stays -1 for it.
    if (listed != nullptr) {
      platform::Status made = platform::MakeNewFile(out_path, directory, &out);
      if (!made.ok()) return made;
    }
    Sha256 sum;
    uint64_t got = 0;
    for (;;) {
      la_ssize_t n = archive_read_data(archive.get(), buffer.data(), buffer.size());
      // Failures in this loop set status and break instead of returning, because out may be open
      // and is closed only after the loop.
      if (n < 0) status = damaged(LibraryError(archive.get()) + " in " + shown);
      if (n <= 0) break;
      std::string_view piece(buffer.data(), static_cast<size_t>(n));
      got += piece.size();
      // Tested before the piece is kept or written, so neither the manifest text nor the file
      // grows past most.
      if (got > most) {
        status = listed == nullptr
                     ? damaged("its manifest is longer than any manifest")
                     : damaged(Printable(file_name) + " holds more bytes than the manifest says (" +
                               std::to_string(listed->length) + ")");
        break;
      }
      if (listed == nullptr) {
        manifest_text.append(piece);
        continue;
      }
      sum.Add(piece);
      status = platform::WriteAllTo(out, piece, out_path);
      if (!status.ok()) break;
    }
    if (listed == nullptr) {
      if (!status.ok()) return status;
      platform::Status decoded = DecodeManifest(manifest_text, manifest);
      if (!decoded.ok()) return damaged(decoded.message());
      have_manifest = true;
      uint64_t total = 0;
      for (const ManifestEntry& each : manifest->files) total += each.length;
      progress.emplace("Reading " + path, manifest->files.size(), total);
      continue;
    }
    // Closed even when reading failed; status is then looked at first, so that the earlier cause
    // is the one reported.
    platform::Status closed = platform::SyncAndClose(out, out_path);
    if (!status.ok()) return status;
    if (!closed.ok()) return closed;
    // Too many bytes were stopped in the loop, so only a short member is caught here, such as 1000
    // bytes read where 1024 are listed.
    if (got != listed->length) {
      return damaged(Printable(file_name) + " holds " + std::to_string(got) +
                     " bytes where the manifest says " + std::to_string(listed->length));
    }
    if (sum.Hex() != listed->sha256)
      return damaged(Printable(file_name) + " does not match its checksum");
    progress->FileDone(got);
  }
  // Reached without a manifest only when the archive has no members, since any other first member
  // was refused above.
  if (!have_manifest) return damaged("it holds no manifest");
  for (const ManifestEntry& entry : manifest->files) {
    if (seen.count(entry.name) == 0)
      return damaged("it lacks " + Printable(entry.name) + ", which its manifest lists");
  }
  return platform::Status::Ok();
}

}  // namespace tools::backup

/*
 * Packs file copies held in memory into a compressed tar and unpacks such a tar into the same
 * form, testing it against its own manifest on the way. WriteArchive works on a staged file and
 * places it only after libarchive has closed without an error. ReadArchive goes through the
 * members once, in order, so the manifest has to come before the files it describes. When it
 * fails, its outputs may be partly filled and only the status counts.
 */
#include "tools/backup/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "platform/staged_files.h"
#include "tools/backup/progress.h"

namespace tools::backup {
namespace {

constexpr int kMemberMode = 0660;

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;
using EntryPtr = std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)>;

std::string LibraryError(struct archive* archive) {
  // libarchive may have no text for an error, and a std::string cannot be built from a null
  // pointer.
  const char* text = archive_error_string(archive);
  return text != nullptr ? text : "unknown error";
}

bool AddMember(struct archive* archive, const std::string& name, const std::string& bytes) {
  EntryPtr entry(archive_entry_new(), &archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  // The tar header goes out before the data and carries the length, so the size must be set before
  // archive_write_header.
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), kMemberMode);
  archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
  if (archive_write_header(archive, entry.get()) != ARCHIVE_OK) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than offered, so the rest is offered again. A result of 0
    // counts as a failure, since the loop would otherwise not end.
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
  platform::Status status = platform::OpenStagedFile(path, &fd);
  if (!status.ok()) return status;
  ArchivePtr archive(archive_write_new(), &archive_write_free);
  // The steps depend on one another in this order. The first failure skips the rest and leaves its
  // error in the archive for the message below.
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
  // Closing flushes what the compressor still holds and the end of the tar, so a full disk may
  // show up only here.
  if (written) written = archive_write_close(archive.get()) == ARCHIVE_OK;
  if (!written) {
    // The error is taken before the reset that would destroy it. Positive numbers are system
    // errors; otherwise libarchive's own text is used. A failed allocation counts as ENOMEM, so
    // LibraryError is not given a null archive.
    int error = archive ? archive_errno(archive.get()) : ENOMEM;
    std::string why = error > 0 ? std::strerror(error) : LibraryError(archive.get());
    status = platform::Status::Error("Cannot write " + path + ": " + why + "; nothing was written");
    // archive_write_open_fd leaves fd open, and freeing the archive may still write to it, so the
    // archive goes before fd is finished.
    archive.reset();
    platform::FinishStagedFile(path, fd);
    platform::DropStagedFile(path);
    return status;
  }
  archive.reset();
  status = platform::FinishStagedFile(path, fd);
  if (status.ok()) status = platform::PlaceStagedFile(path, false);
  if (status.ok()) status = platform::SyncDirectoryOf(path);
  // The staged name is dropped after success and failure alike; status keeps the first error.
  platform::DropStagedFile(path);
  return status;
}

platform::Status ReadArchive(const std::string& path, Manifest* manifest,
                             std::vector<FileCopy>* files) {
  files->clear();
  auto damaged = [&](const std::string& what) {
    return platform::Status::Error(path + " is damaged: " + what);
  };
  ArchivePtr archive(archive_read_new(), &archive_read_free);
  if (archive == nullptr) return platform::Status::Error("Cannot read " + path + ": out of memory");
  archive_read_support_filter_zstd(archive.get());
  archive_read_support_format_tar(archive.get());
  if (archive_read_open_filename(archive.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    // Opening reads the first block already: a file that opens but does not
    // begin as an archive is damaged.
    int error = archive_errno(archive.get());
    if (error == ENOENT || error == EACCES || error == EISDIR || error == ENOTDIR || error == EIO) {
      return platform::Status::Error("Cannot read " + path + ": " + std::strerror(error));
    }
    return damaged(LibraryError(archive.get()));
  }
  bool have_manifest = false;
  std::map<std::string, size_t> seen;
  // Its totals come from the manifest, so it is created once that has been decoded; later members
  // can rely on it.
  std::optional<Progress> progress;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int next = archive_read_next_header(archive.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return damaged(LibraryError(archive.get()) + " (cut short?)");
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (archive_entry_filetype(entry) != AE_IFREG) return damaged(name + " is not a plain file");
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
      la_ssize_t n = archive_read_data(archive.get(), buffer, sizeof(buffer));
      if (n < 0) return damaged(LibraryError(archive.get()) + " in " + name);
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    if (!have_manifest) {
      if (name != kManifestMember) return damaged("it does not begin with its manifest");
      platform::Status decoded = DecodeManifest(bytes, manifest);
      if (!decoded.ok()) return damaged(decoded.message());
      have_manifest = true;
      uint64_t total = 0;
      for (const ManifestEntry& listed : manifest->files) total += listed.length;
      progress.emplace("Reading " + path, manifest->files.size(), total);
      continue;
    }
    if (name.rfind(kStoreFolder, 0) != 0) return damaged("it holds " + name + ", no store file");
    std::string file_name = name.substr(kStoreFolder.size());
    const ManifestEntry* listed = manifest->Find(file_name);
    if (listed == nullptr)
      return damaged("it holds " + file_name + ", which its manifest does not list");
    // emplace gives false for a name already there, so a second copy is refused even when its
    // bytes are identical.
    if (!seen.emplace(file_name, files->size()).second)
      return damaged("it holds " + file_name + " twice");
    if (bytes.size() != listed->length) {
      return damaged(file_name + " holds " + std::to_string(bytes.size()) +
                     " bytes where the manifest says " + std::to_string(listed->length));
    }
    if (Sha256Hex(bytes) != listed->sha256)
      return damaged(file_name + " does not match its checksum");
    // The size is reported before bytes is moved into files, because a moved-from string no longer
    // tells it.
    progress->FileDone(bytes.size());
    files->push_back({file_name, std::move(bytes)});
  }
  if (!have_manifest) return damaged("it holds no manifest");
  // The loop above showed that each member is listed; this shows the reverse, that each listed
  // file was there. Three listed files with only two members fail here.
  for (const ManifestEntry& entry : manifest->files) {
    if (seen.count(entry.name) == 0)
      return damaged("it lacks " + entry.name + ", which its manifest lists");
  }
  return platform::Status::Ok();
}

}  // namespace tools::backup

/*
 * Takes a backup of a store from start to finish, and finds the newest archive that passes every
 * check. BackUpStore settles the folder and name, clears abandoned staged files, settles a stopped
 * restore, takes the snapshot, writes the archive and reads it back; old archives are removed only
 * after that. NotOurs and Verified decide both what may be removed and what NewestSoundArchive may
 * return: each gives a reason against an archive, or an empty text when there is none.
 */
#include "tools/backup/backup.h"

#include <filesystem>
#include <system_error>

#include "platform/files/archive_files.h"
#include "platform/files/restore_journal.h"
#include "platform/files/shared_files.h"
#include "platform/files/tool_directory.h"
#include "tools/backup/archive.h"
#include "tools/backup/archive_names.h"
#include "tools/backup/store_files.h"

namespace tools::backup {
namespace {

namespace fs = std::filesystem;

// A folder this tool makes: only the account that makes it adds archives, the
// store's group may read them. Made by root, whose archives the store's backup
// account must be able to keep adding to, every account of the group may add
// archives and none remove another's (the sticky bit).
constexpr mode_t kOwnFolderMode = 02750;
// The leading 2 of the mode above is setgid, by which new files take the folder's group; the 3
// here is setgid with the sticky bit.
constexpr mode_t kGroupFolderMode = 03770;

// The mask drops the file type and keeps four octal digits, so 02750 gives "2750" and fits the
// buffer.
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The fix for a folder the archive cannot be written into.
std::string FolderFix(const std::string& folder, const std::string& store) {
  // The text is advice added to an error message; nothing here runs these commands.
  platform::PathFacts facts = platform::FactsOf(folder);
  std::string account = platform::AccountName(platform::ThisAccount());
  std::string group = platform::GroupName(platform::FactsOf(store).group);
  if (!facts.exists) {
    return "; as root, make it for " + account + ": install -d -o " + account + " -g " + group +
           " -m 2750 " + folder + " (or give a folder " + account + " may write as ARCHIVE)";
  }
  return "; the folder belongs to " + platform::AccountName(facts.owner) + ":" +
         platform::GroupName(facts.group) + " with mode " + ModeText(facts.mode) +
         ": as root, give it to " + account + " (chown " + account + ":" + group + " " + folder +
         " && chmod 2750 " + folder + ") or let the group add to it (chgrp " + group + " " +
         folder + " && chmod 3770 " + folder + ")";
}

// Only a denial gets the advice, as a new owner or mode would not cure a full disk, for example.
platform::Status WithFix(const platform::Status& status, const std::string& fix) {
  if (status.kind() != platform::Status::Kind::kDenied) return status;
  return platform::Status::OfKind(status.kind(), status.message() + fix);
}

// Why a file named as one of the store's archives is not one to count or remove;
// empty when it may be.
std::string NotOurs(const ArchiveName& name, const std::string& now) {
  platform::PathFacts facts = platform::FactsOf(name.path);
  if (!facts.regular) return "it is not a regular file";
  if (facts.owner != platform::ThisAccount()) {
    return "it belongs to " + platform::AccountName(facts.owner) + ", not to " +
           platform::AccountName(platform::ThisAccount());
  }
  // Stamps compare as text in time order. Without this test a name stamped far ahead would sort as
  // the newest and take one of the places to keep.
  if (name.stamp > now) return "its name says it was taken later than now";
  return "";
}

// An archive can verify in full and still hold another store, so the name in its manifest is
// compared as well.
std::string Verified(const std::string& path, const std::string& store_name, Manifest* manifest) {
  StoreSummary summary;
  platform::Status status = VerifyArchive(path, false, manifest, &summary);
  if (!status.ok()) return "it does not verify: " + status.message();
  if (manifest->store != store_name) {
    return "it holds the store " + Printable(manifest->store) + ", not " + store_name;
  }
  return "";
}

// Removes the oldest of the store's archives beyond the newest keep that verify,
// the one just made counted and never removed.
platform::Status KeepNewest(const std::string& folder, const std::string& store_name, size_t keep,
                            const std::string& made, BackupResult* result) {
  std::vector<ArchiveName> archives = StoreArchives(folder, store_name);
  std::string now = LocalTimeStamp();
  // Starts at 1 for the archive just made, which the loop skips. With keep 3 and five older
  // archives that pass, the two newest are counted and the other three removed. A keep of 0 acts
  // like 1.
  size_t counted = 1;
  for (auto archive = archives.rbegin(); archive != archives.rend(); ++archive) {
    // Compared as paths, so a doubled slash in one of them does not make the same file look
    // different.
    if (fs::path(archive->path) == fs::path(made)) continue;
    std::string why = NotOurs(*archive, now);
    Manifest manifest;
    if (why.empty()) why = Verified(archive->path, store_name, &manifest);
    // An archive that fails a test takes no place in the count, so a damaged newer one cannot push
    // out a sound older one.
    if (!why.empty()) {
      result->kept.push_back(archive->path + ": " + why);
      continue;
    }
    if (counted < keep) {
      ++counted;
      continue;
    }
    std::error_code error;
    fs::remove(archive->path, error);
    if (error) {
      // Stops at the first archive that cannot be removed; those removed before it are already in
      // result.
      return platform::Status::Error("Cannot remove the old archive " + archive->path + ": " +
                                     error.message());
    }
    result->removed.push_back(archive->path);
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Status BackUpStore(const BackupOptions& options, BackupResult* result) {
  *result = BackupResult{};
  std::string store = platform::AbsolutePath(options.store);
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  // Needs the trailing slashes gone: filename() of "/srv/shop/" is empty, that of "/srv/shop" is
  // "shop".
  std::string store_name = fs::path(store).filename().string();
  std::string archive = options.archive.empty() ? "" : platform::AbsolutePath(options.archive);
  while (archive.size() > 1 && archive.back() == '/') archive.pop_back();
  std::error_code error;
  std::string folder;
  if (archive.empty() || fs::is_directory(archive, error)) {
    folder = archive.empty() ? platform::DefaultArchiveFolder(store) : archive;
    // From here on an empty archive means that the name is still to be chosen, which waits until
    // the snapshot has been taken.
    archive.clear();
  } else {
    folder = fs::path(archive).parent_path().string();
    // symlink_status looks at the link itself, so a link that leads nowhere also counts as
    // existing.
    if (fs::exists(fs::symlink_status(archive, error))) {
      return platform::Status::Error(archive + " already exists; an archive is never overwritten");
    }
  }
  platform::PathFacts store_facts = platform::FactsOf(store);
  if (!store_facts.directory) {
    return platform::Status::NotFound(store + " is no store directory" +
                                      (store_facts.exists ? "" : ": No such file or directory"));
  }
  // The folder is made, and is known to take the archive, before any station waits.
  if (options.archive.empty()) {
    // Only the default folder is made; one named in the options is used as it is.
    mode_t mode = platform::ThisAccount() == 0 ? kGroupFolderMode : kOwnFolderMode;
    platform::Status made = platform::MakeFolder(folder, mode, store_facts.group);
    if (!made.ok()) return WithFix(made, FolderFix(folder, store));
  }
  for (const std::string& left :
       LeftStagedArchives(folder, store_name, fs::path(archive).filename().string())) {
    // A staged file that cannot be removed is passed over and does not stop the backup.
    if (fs::remove(left, error)) result->left_over.push_back(left);
  }

  // A stopped restore is settled before the files are listed; otherwise the snapshot could take a
  // store that is only partly restored.
  platform::Status status = platform::SettleRestore(store, &result->settled);
  if (status.ok()) status = platform::EnterStoreDirectory(store, false);
  StoreLayout layout;
  if (status.ok()) status = ListStore(&layout);
  Snapshot snapshot;
  if (status.ok()) status = TakeSnapshot(layout, options.snapshot, &snapshot);
  // Copied ahead of the status test, so that settled saves are reported even when the snapshot
  // fails.
  result->saves_settled = snapshot.saves_settled;
  if (!status.ok()) return status;
  result->held = snapshot.held;

  Manifest manifest = ManifestOf(snapshot.files);
  manifest.suite_version = options.suite_version;
  manifest.stations = layout.stations;
  manifest.taken = snapshot.taken;
  manifest.store = store_name;
  if (archive.empty()) archive = FreeArchiveName(folder, store_name, LocalTimeStamp());
  status = WriteArchive(archive, manifest, snapshot.files);
  if (!status.ok()) return WithFix(status, FolderFix(folder, store));
  // Frees the copied bytes before the archive is read back, so that both need not be in memory
  // together.
  snapshot.files.clear();
  result->archive = archive;
  result->archive_bytes = fs::file_size(archive, error);

  Manifest read_back;
  // The manifest and summary reported come from the archive as read back, not from the copies in
  // memory.
  status = VerifyArchive(archive, false, &read_back, &result->summary);
  if (!status.ok()) {
    // No older archive has been touched by --keep yet, so a failed check costs only the new one.
    fs::remove(archive, error);
    return platform::Status::OfKind(
        status.kind(), "The new archive failed its check and was removed: " + status.message());
  }
  result->manifest = read_back;
  // A failure to remove old archives is returned, but the new archive stays in place and is named
  // in result.
  if (options.keep) status = KeepNewest(folder, store_name, *options.keep, archive, result);
  return status;
}

// *manifest is also used for archives that are then passed over, so its contents count only with
// an Ok status.
platform::Status NewestSoundArchive(const std::string& folder, const std::string& store_name,
                                    std::string* archive, Manifest* manifest,
                                    std::vector<std::string>* passed_over) {
  std::vector<ArchiveName> archives = StoreArchives(folder, store_name);
  std::string now = LocalTimeStamp();
  for (auto name = archives.rbegin(); name != archives.rend(); ++name) {
    std::string why = NotOurs(*name, now);
    if (why.empty()) why = Verified(name->path, store_name, manifest);
    if (why.empty()) {
      *archive = name->path;
      return platform::Status::Ok();
    }
    passed_over->push_back(name->path + ": " + why);
  }
  return platform::Status::NotFound("No archive of the store " + store_name + " in " + folder +
                                    " verifies");
}

}  // namespace tools::backup

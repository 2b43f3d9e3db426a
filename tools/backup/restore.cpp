/*
 * Puts the files of an archive into a directory and checks the outcome. RestoreArchive reads the
 * archive into memory, PrepareDirectory makes or enters the target, RestoreInto puts the files
 * there, and VerifyStoreDirectory compares the result with the manifest. RestoreInto keeps a
 * strict order: locks (over a store only), final names, staged copies, journals set aside, files
 * placed. Names from the archive are used as paths relative to the working directory, so the
 * target must have been entered before any of them is looked up.
 */
#include "tools/backup/restore.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "data/indexkit/index_file.h"
#include "platform/block_file.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/lock_holder.h"
#include "platform/locks.h"
#include "platform/shared_files.h"
#include "platform/staged_files.h"
#include "platform/tool_directory.h"
#include "services/network.h"
#include "services/text.h"
#include "tools/backup/archive.h"
#include "tools/backup/progress.h"
#include "tools/backup/snapshot.h"

namespace tools::backup {
namespace {

namespace fs = std::filesystem;

// Whether the journal beside an index may be a command's of the files the restore
// replaces. A spent one (its command ended) is no journal and may stay; one that
// cannot be read is taken for a live one.
bool LiveJournal(const std::string& journal) {
  platform::BlockFile file;
  char start[data::indexkit::kJournalStartBytes];
  // A journal shorter than the buffer is no error: got says how many bytes came, and only those
  // are judged.
  size_t got = 0;
  if (!file.Open(journal, platform::BlockFile::Access::kReadOnly).ok() ||
      !file.ReadAt(0, start, sizeof(start), &got).ok()) {
    // The cautious answer: a journal taken for live is renamed and kept, while a live one taken
    // for spent would stay beside the restored index.
    return true;
  }
  return !data::indexkit::IsSpentJournal(std::string_view(start, got));
}

// Any case counts, so "sales.map" matches. The name must be longer than the extension: ".MAP"
// alone is refused, and substr never starts before the first character.
bool EndsWithMap(const std::string& name) {
  return name.size() > 4 && services::UpperCase(name.substr(name.size() - 4)) == ".MAP";
}

// Every lock a station could hold on the store: the lock files of the lock folder
// and the index kit's locks on the map files.
platform::Status FindHeldLock(const std::string& directory, std::string* held) {
  // An empty *held with an Ok status means that no lock was found held; a lock that cannot be
  // asked about is an error, not a free lock.
  held->clear();
  std::vector<std::string> candidates;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
  // exception, so a store without ".locks" adds no candidates here.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory + "/.locks", error)) {
    candidates.push_back(entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    if (entry.is_regular_file() && EndsWithMap(entry.path().filename().string())) {
      candidates.push_back(entry.path().string());
    }
  }
  for (const std::string& path : candidates) {
    platform::LockHolder holder;
    platform::Status asked = platform::FindLockHolder(path, &holder);
    if (!asked.ok()) return asked;
    // The first held lock is enough to refuse the restore, so the rest are not asked about.
    if (holder.held) {
      *held = holder.station + " holds the lock " + fs::path(path).filename().string();
      return platform::Status::Ok();
    }
  }
  return platform::Status::Ok();
}

// What the stations would lock, held while the files change places.
class StoreLocks {
 public:
  // Has three outcomes: an error status, Ok with *refused filled when a station was quicker, and
  // Ok with *refused untouched when all locks are held. The caller must therefore look at both.
  platform::Status Take(const std::vector<FileCopy>& files, std::string* refused) {
    std::vector<platform::LockName> names;
    for (const FileCopy& file : files) {
      // Records 0 and 1 are the whole-file lock and the settings edit lock that store_files.cpp
      // lists. Both are taken for each file, whether or not it is a settings file; a further
      // record number used there must be added here.
      names.push_back(services::RecordLock(file.name, 0));
      names.push_back(services::RecordLock(file.name, 1));
    }
    bool granted = false;
    // Asks without waiting: FindHeldLock found the store free a moment ago, so a refusal means
    // that a station has started working, and the restore should stop rather than queue behind it.
    platform::Status status = records_.Lock(names, false, &granted);
    if (!status.ok()) return status;
    if (!granted) {
      *refused = "a station took a lock of the store just now";
      return platform::Status::Ok();
    }
    for (const FileCopy& file : files) {
      // A map the archive brings but the store lacks has nothing to lock yet.
      if (!EndsWithMap(file.name) || !platform::FileExists(file.name)) continue;
      auto map = std::make_unique<platform::BlockFile>();
      platform::Status opened = map->Open(file.name);
      if (opened.ok()) opened = map->LockExclusive();
      if (!opened.ok()) return opened;
      // The open file is kept because its lock lasts only as long as the file is open; maps_ holds
      // it until the StoreLocks object goes.
      maps_.push_back(std::move(map));
    }
    return platform::Status::Ok();
  }

 private:
  platform::LockSet records_;
  std::vector<std::unique_ptr<platform::BlockFile>> maps_;
};

// Decides among three cases: a store to write over (*over_store), a directory that is new (*made),
// or one that exists and is empty (neither flag). Files without a Zb1.Mas among them are refused,
// so that a restore never mixes with unrelated files.
platform::Status PrepareDirectory(const std::string& directory, const RestoreOptions& options,
                                  bool* over_store, bool* made) {
  *over_store = false;
  *made = false;
  std::error_code error;
  if (fs::exists(directory, error)) {
    if (!fs::is_directory(directory, error)) {
      return platform::Status::Error(directory + " is not a directory");
    }
    bool empty = fs::is_empty(directory, error);
    if (!empty) {
      platform::Status entered = platform::EnterStoreDirectory(directory, true);
      if (!entered.ok()) return entered;
      // A relative name, looked up in the directory entered just above.
      if (!platform::FileExists("Zb1.Mas")) {
        return platform::Status::Error(directory +
                                       " holds files but no store; restore into an empty or new "
                                       "directory, or over a store");
      }
      *over_store = true;
      return platform::Status::Ok();
    }
  }
  *made = !fs::exists(directory, error);
  // Serves the empty directory as well as the new one. *made had to be settled before this call,
  // since afterwards the directory exists in both cases.
  platform::Status status = platform::MakeStoreDirectory(directory, options.group);
  if (status.ok()) status = platform::EnterStoreDirectory(directory, true);
  return status;
}

void DropAll(const std::vector<std::string>& staged) {
  for (const std::string& path : staged) platform::DropStagedFile(path);
}

platform::Status RestoreInto(const std::string& target, bool over_store,
                             const std::vector<FileCopy>& files, RestoreResult* result) {
  platform::Status status;
  StoreLocks locks;
  if (over_store) {
    std::string held;
    // This look must come before Take: closing a descriptor of a lock file lets go of the
    // process's own lock on it, so asking afterwards could undo what was taken.
    status = FindHeldLock(target, &held);
    if (status.ok() && held.empty()) status = locks.Take(files, &held);
    if (!status.ok()) return platform::Status::Error(status.message() + ". Nothing was restored");
    if (!held.empty()) {
      return platform::Status::Error(held + "; stop every station of " + target +
                                     " first. Nothing was restored");
    }
  }

  // The final names: a file the store already has keeps its spelling, so that no
  // second file differing only in case appears beside it.
  std::vector<std::string> finals;
  // All names are resolved before the first byte is written, so a name that cannot be used leaves
  // no staged file behind. Absolute paths keep the later steps free of the working directory.
  for (const FileCopy& file : files) {
    std::string host;
    status = platform::ResolveDosPath(file.name, &host);
    if (!status.ok()) return status;
    finals.push_back(platform::AbsolutePath(host));
  }
  std::vector<std::string> staged;
  uint64_t total = 0;
  for (const FileCopy& file : files) total += file.bytes.size();
  Progress progress("Restoring into " + target, files.size(), total);
  // finals[i] and files[i] belong together throughout. A path enters staged only after its write
  // succeeded, so DropAll is given just the completed copies.
  for (size_t i = 0; i < files.size(); ++i) {
    status = platform::WriteStagedFile(finals[i], files[i].bytes);
    if (!status.ok()) {
      DropAll(staged);
      return platform::Status::Error(status.message() + ". Nothing was restored");
    }
    staged.push_back(finals[i]);
    progress.FileDone(files[i].bytes.size());
  }
  progress.Finish();

  // Taken once, so that all journals set aside by one restore carry the same ending.
  std::string stamp = LocalTimeStamp();
  for (const FileCopy& file : files) {
    std::string journal = data::indexkit::JournalPathFor(file.name);
    // Passed over are a file whose journal path is its own name, which would otherwise be moved
    // away itself, a journal that does not exist, and a spent one.
    if (services::UpperCase(journal) == services::UpperCase(file.name) ||
        !platform::FileExists(journal) || !LiveJournal(journal)) {
      continue;
    }
    // Only an index has a journal to set aside; other files of the archive must not cause a move.
    // The length test comes first because size() - 4 would wrap round for a shorter name.
    if (file.name.size() < 4 ||
        services::UpperCase(file.name.substr(file.name.size() - 4)) != ".IDX") {
      continue;
    }
    std::string host;
    status = platform::ResolveDosPath(journal, &host);
    std::error_code error;
    std::string aside = host + ".restored-" + stamp;
    // Done before any file is placed: stopping between the two steps the other way round would
    // leave a restored index beside the old journal, ready to be rolled onto it.
    if (status.ok()) fs::rename(host, aside, error);
    if (!status.ok() || error) {
      DropAll(staged);
      return platform::Status::Error("Cannot set aside the journal " + host + ": " +
                                     (error ? error.message() : status.message()) +
                                     ". Nothing was restored");
    }
    result->set_aside.push_back(fs::path(host).filename().string() + " -> " +
                                fs::path(aside).filename().string());
  }
  // From here the store changes file by file. A failure at i = 5 of 31 reports "5 of 31 files were
  // restored", since files 0 to 4 already have their final names.
  for (size_t i = 0; i < finals.size(); ++i) {
    status = platform::PlaceStagedFile(finals[i], true);
    if (!status.ok()) {
      DropAll(staged);
      return platform::Status::Error(status.message() + "; " + std::to_string(i) + " of " +
                                     std::to_string(finals.size()) + " files were restored");
    }
  }
  // The new names are entries in the directory, which must itself be synced for them to outlast a
  // power failure; the call takes the path of a file in it.
  return platform::SyncDirectoryOf(target + "/Zb1.Mas");
}

}  // namespace

platform::Status RestoreArchive(const std::string& archive, const std::string& directory,
                                const RestoreOptions& options, RestoreResult* result) {
  *result = RestoreResult{};
  std::vector<FileCopy> files;
  // Comes before PrepareDirectory, so an archive that cannot be read leaves the target untouched
  // and unmade.
  platform::Status status = ReadArchive(archive, &result->manifest, &files);
  if (!status.ok()) return status;
  std::string target = platform::AbsolutePath(directory);
  bool over_store = false;
  bool made = false;
  status = PrepareDirectory(target, options, &over_store, &made);
  if (status.ok()) status = RestoreInto(target, over_store, files, result);
  if (!status.ok() && made) {
    // A directory this restore made goes again, if nothing else has been put in it.
    std::error_code error;
    // Steps out first, so that the process is not left standing in a removed directory. remove()
    // takes away only an empty directory, so anything still inside keeps it.
    std::filesystem::current_path("/", error);
    std::filesystem::remove(target, error);
  }
  if (!status.ok()) return status;
  // Comes after the cleanup above: a store that fails this check stays on the disk, even in a
  // directory made by this restore.
  status = VerifyStoreDirectory(target, result->manifest, &result->summary);
  if (!status.ok()) {
    return platform::Status::Error("The restored store " + target + ": " + status.message());
  }
  return platform::Status::Ok();
}

}  // namespace tools::backup

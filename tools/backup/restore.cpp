#include "tools/backup/restore.h"

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "data/indexkit/index_file.h"
#include "data/store_format.h"
#include "platform/files/archive_files.h"
#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/files/restore_journal.h"
#include "platform/files/shared_files.h"
#include "platform/files/tool_directory.h"
#include "platform/locks/lock_holder.h"
#include "platform/locks/locks.h"
#include "services/network.h"
#include "services/text.h"
#include "tools/backup/archive.h"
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

// A redo log emptied into its files holds no change; one that cannot be read is
// taken for one that does.
bool LogHoldsChanges(const std::string& log) {
  platform::BlockFile file;
  long long size = 0;
  std::string bytes;
  size_t got = 0;
  if (!file.Open(log, platform::BlockFile::Access::kReadOnly).ok() || !file.Size(&size).ok() ||
      size > data::indexkit::kMostLogBytes) {
    return true;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!file.ReadAt(0, bytes.data(), bytes.size(), &got).ok()) return true;
  return data::indexkit::RedoLogHoldsChanges(std::string_view(bytes).substr(0, got));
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
  platform::Status Take(const Manifest& manifest, std::string* refused) {
    std::vector<platform::LockName> names;
    for (const ManifestEntry& file : manifest.files) {
      names.push_back(services::RecordLock(file.name, 0));
      names.push_back(services::RecordLock(file.name, 1));
    }
    bool granted = false;
    platform::Status status = records_.Lock(names, false, &granted);
    if (!status.ok()) return status;
    if (!granted) {
      *refused = "a station took a lock of the store just now";
      return platform::Status::Ok();
    }
    for (const ManifestEntry& file : manifest.files) {
      if (!EndsWithMap(file.name) || !platform::FileExists(file.name)) continue;
      auto map = std::make_unique<platform::BlockFile>();
      platform::Status opened = map->Open(file.name);
      if (opened.ok()) opened = map->LockExclusive();
      if (!opened.ok()) return opened;
      maps_.push_back(std::move(map));
    }
    return platform::Status::Ok();
  }
  // Once the files are in place, before the restored store is checked: the index
  // kit's own opens of the map files would give these locks up without a word.
  void Release() {
    maps_.clear();
    records_.UnlockAll();
  }

 private:
  platform::LockSet records_;
  std::vector<std::unique_ptr<platform::BlockFile>> maps_;
};

// What the restore puts where: every file under the name the store already gives
// it (a file the store has keeps its spelling, so that no second file differing
// only in case appears beside it), and the live journals of the indexes it replaces.
platform::Status PlanMoves(const std::string& target, const std::string& new_folder,
                           const Manifest& manifest,
                           std::vector<platform::RestoreJournal::Place>* places,
                           std::vector<platform::RestoreJournal::Aside>* asides,
                           RestoreResult* result) {
  std::set<std::string> finals;
  for (const ManifestEntry& entry : manifest.files) {
    std::string host;
    platform::Status status = platform::ResolveDosPath(entry.name, &host);
    if (!status.ok()) return status;
    std::string name = fs::path(host).filename().string();
    if (!finals.insert(services::UpperCase(name)).second) {
      return platform::Status::Damaged("the archive holds " + Printable(entry.name) +
                                       " twice, in two spellings");
    }
    platform::PathFacts facts = platform::FactsOf(target + "/" + name);
    if (facts.exists && !facts.regular) {
      return platform::Status::Error(
          target + "/" + Printable(name) + " is " +
          (facts.directory ? "a directory" : "a link or a special file") +
          ", no file of a store; remove it and restore again");
    }
    if (name != entry.name) {
      platform::Status named =
          platform::RenameFile(new_folder + "/" + entry.name, new_folder + "/" + name);
      if (!named.ok()) return named;
    }
    places->push_back({name, facts.exists});
  }
  std::string stamp = LocalTimeStamp();
  for (const auto& place : *places) {
    if (place.name.size() < 4 ||
        services::UpperCase(place.name.substr(place.name.size() - 4)) != ".IDX") {
      continue;
    }
    // A live journal, or a redo log that holds anything, belongs to the files the
    // restore replaces.
    std::string journal = data::indexkit::JournalPathFor(place.name);
    std::string log = data::indexkit::RedoLogPathFor(place.name);
    for (const std::string& beside : {journal, log}) {
      if (services::UpperCase(beside) == services::UpperCase(place.name) ||
          !platform::FileExists(beside) ||
          (beside == journal ? !LiveJournal(journal) : !LogHoldsChanges(log))) {
        continue;
      }
      std::string host;
      platform::Status status = platform::ResolveDosPath(beside, &host);
      if (!status.ok()) return status;
      std::string name = fs::path(host).filename().string();
      asides->push_back({name, name + ".restored-" + stamp});
      result->set_aside.push_back(name + " -> " + name + ".restored-" + stamp);
    }
  }
  return platform::Status::Ok();
}

// The restore's last steps, the journal committed: the moves, then the check of the
// store as it stands; either failing undoes the moves.
platform::Status MoveIntoPlace(platform::RestoreJournal* journal, StoreLocks* locks,
                               const std::string& target, const Manifest& manifest,
                               RestoreResult* result) {
  platform::Status status = journal->Forward();
  locks->Release();
  std::string failure;
  if (!status.ok()) {
    failure = status.message();
  } else {
    status = VerifyStoreDirectory(target, manifest, &result->summary);
    if (!status.ok())
      failure = "The restored store " + target + " failed its check: " + status.message();
  }
  if (failure.empty()) {
    // Restored and checked: what is left of the restore's folder is only in the way.
    platform::Status finished = journal->Finish();
    if (!finished.ok()) {
      result->notes.push_back(finished.message() +
                              "; the next restore, backup or station start removes it");
    }
    return platform::Status::Ok();
  }
  result->set_aside.clear();
  platform::Status undone = journal->Back();
  if (undone.ok()) undone = journal->Finish();
  if (!undone.ok()) {
    return platform::Status::OfKind(undone.kind(),
                                    failure + "; undoing it failed too (" + undone.message() +
                                        "): the next restore of " + target +
                                        ", or the next station start there, undoes it");
  }
  return platform::Status::OfKind(status.kind(),
                                  failure + "; the store is as it was. Nothing was restored");
}

platform::Status RestoreWithJournal(const std::string& archive, const std::string& target,
                                    bool over_store, RestoreResult* result) {
  platform::RestoreJournal journal;
  std::string settled;
  platform::Status status = journal.Begin(target, &settled);
  if (!settled.empty()) result->notes.push_back(settled);
  if (!status.ok())
    return platform::Status::OfKind(status.kind(), status.message() + ". Nothing was restored");
  auto nothing = [&](const platform::Status& failed) {
    journal.Finish();
    return platform::Status::OfKind(failed.kind(), failed.message() + ". Nothing was restored");
  };
  // Every check of --verify, on the archive's own files, before the store is touched.
  std::string new_folder = journal.NewFolder();
  status = ExtractArchive(archive, true, new_folder, &result->manifest);
  if (status.ok()) {
    status = VerifyStoreDirectory(new_folder, result->manifest, &result->summary);
    if (!status.ok())
      status = platform::Status::OfKind(status.kind(), archive + ": " + status.message());
  }
  if (status.ok()) status = platform::EnterStoreDirectory(target, true);
  if (!status.ok()) return nothing(status);

  std::vector<platform::RestoreJournal::Place> places;
  std::vector<platform::RestoreJournal::Aside> asides;
  StoreLocks locks;
  std::string held;
  if (over_store) status = FindHeldLock(target, &held);
  // Links and odd files in the store are refused before a station's lock is taken.
  if (status.ok() && held.empty())
    status = PlanMoves(target, new_folder, result->manifest, &places, &asides, result);
  if (status.ok() && held.empty() && over_store) status = locks.Take(result->manifest, &held);
  if (status.ok() && !held.empty()) {
    status = platform::Status::OfKind(platform::Status::Kind::kBusy,
                                      held + "; stop every station of " + target + " first");
  }
  if (status.ok()) status = journal.Commit(asides, places);
  if (!status.ok()) {
    result->set_aside.clear();
    return nothing(status);
  }
  return MoveIntoPlace(&journal, &locks, target, result->manifest, result);
}

}  // namespace

platform::Status RestoreArchive(const std::string& given_archive, const std::string& directory,
                                const RestoreOptions& options, RestoreResult* result) {
  *result = RestoreResult{};
  std::string archive = platform::AbsolutePath(given_archive);
  std::string target = platform::AbsolutePath(directory);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  std::error_code error;
  bool made = false;
  bool over_store = false;
  platform::Status status;
  if (fs::exists(fs::symlink_status(target, error))) {
    if (!fs::is_directory(target, error))
      return platform::Status::Error(target + " is not a directory");
    // What a restore that stopped left is settled first: a store half restored is
    // finished or undone, and a directory holding only that is empty again.
    std::string settled;
    status = platform::SettleRestore(target, &settled);
    if (!settled.empty()) result->notes.push_back(settled);
    if (!status.ok()) return status;
    if (!fs::is_empty(target, error)) {
      status = platform::EnterStoreDirectory(target, true);
      if (!status.ok()) return status;
      if (!platform::FileExists(data::store::kFileTableFile)) {
        return platform::Status::Error(target +
                                       " holds files but no store; restore into an empty or new "
                                       "directory, or over a store");
      }
      over_store = true;
    }
  } else {
    made = true;
  }
  if (!over_store) status = platform::MakeStoreDirectory(target, options.group);
  if (status.ok()) status = RestoreWithJournal(archive, target, over_store, result);
  if (!status.ok() && made) {
    // A directory this restore made goes again, if nothing else has been put in it.
    fs::current_path("/", error);
    fs::remove(target, error);
  }
  return status;
}

}  // namespace tools::backup

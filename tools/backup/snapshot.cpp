/*
 * Copies a store's files into memory while its stations are kept from writing. TakeSnapshot gets
 * the record locks, then a hold on each index, settles half-done saves, and reads the plain files
 * before the index and map pairs. Once the record locks are held, the first failure stays in one
 * status that skips the remaining steps yet still reaches the common release at the end. If the
 * record locks are not free at once, the caller is told a holder and a second thread bounds the
 * wait.
 */
#include "tools/backup/snapshot.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "data/indexkit/hold.h"
#include "data/record_file.h"
#include "data/record_save.h"
#include "platform/files/archive_files.h"
#include "platform/files/files.h"
#include "platform/locks/lock_holder.h"
#include "platform/locks/locks.h"
#include "platform/settings/clock.h"

namespace tools::backup {
namespace {

using Clock = std::chrono::steady_clock;

// Who holds the first of the locks that is held; empty when none is (any more).
std::string FirstHolder(const std::vector<RecordLock>& locks) {
  // A lock whose lookup fails is passed over like a free one, so the answer serves messages only.
  // TakeRecordLocks asks between its refused try and its waiting one, never once the locks are
  // granted.
  for (const RecordLock& lock : locks) {
    std::string path = lock.lock.directory + "/.locks/" + lock.lock.name;
    platform::LockHolder holder;
    if (platform::FindLockHolder(path, &holder).ok() && holder.held) {
      return lock.what + " (" + lock.lock.name + "), held by " + holder.station;
    }
  }
  return "";
}

// Ends the wait for the record locks when it has gone on too long. It must not
// look at the lock files itself: closing a descriptor of a lock file would let go
// of the lock this process holds on it.
class Watchdog {
 public:
  Watchdog(const SnapshotOptions& options, std::string waiting_for) {
    if (!options.on_give_up) return;
    thread_ = std::thread([this, options, waiting_for] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate keeps an early wake from ending the wait, and a done_ set before the thread
      // gets here is seen at once.
      if (!done_changed_.wait_for(lock, options.most_wait, [this] { return done_; })) {
        options.on_give_up(waiting_for);
      }
    });
  }
  ~Watchdog() {
    {
      // Setting done_ under the mutex keeps the wake from falling between the thread's test and
      // its sleep. The inner block ends before the join, because the thread needs the mutex to
      // wake.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

platform::Status TakeRecordLocks(const std::vector<RecordLock>& locks,
                                 const SnapshotOptions& options, platform::LockSet* held) {
  std::vector<platform::LockName> names;
  for (const RecordLock& lock : locks) names.push_back(lock.lock);
  bool granted = false;
  platform::Status status = held->Lock(names, false, &granted);
  if (!status.ok() || granted) return status;
  std::string holder = FirstHolder(locks);
  // The holder may have let go between the refusal and the look.
  if (holder.empty()) holder = "a lock of the store that a station took and let go";
  if (options.on_wait) options.on_wait(holder);
  // Lives until the waiting Lock below has returned, so its destructor stops the timer whether
  // that call succeeds or fails.
  Watchdog watchdog(options, holder);
  return held->Lock(names, true, &granted);
}

// Settles a save of the file that a station left half done, under the file's
// whole-file lock, which every save of it holds.
platform::Status SettleSaves(const StoreFile& file, Snapshot* snapshot) {
  // A file without a record length, or with no save journal beside it, has nothing to settle and
  // is not opened.
  if (file.record_length <= 0 || !platform::FileExists(data::SaveJournalPath(file.dos_path))) {
    return platform::Status::Ok();
  }
  platform::RandomFile records;
  data::SettledSaves settled;
  platform::Status status = data::OpenToWrite(file.dos_path, file.record_length, &records);
  if (status.ok()) status = data::SettleSaves(records, &settled);
  if (!status.ok()) {
    return platform::Status::OfKind(
        status.kind(), "Cannot settle the save a station left half done beside " + file.name +
                           ": " + status.message());
  }
  if (!settled.told.empty()) snapshot->saves_settled.push_back(settled.told);
  return status;
}

std::string DateAndTime(bool for_file_name) {
  std::string date = platform::SystemDate();  // MM-DD-YYYY
  std::string time = platform::SystemTime();  // HH:MM:SS
  // From 12-25-2026 and 12:00:05 come "2026-12-25 12:00:05" and, for file names,
  // "20261225-120005".
  std::string year = date.substr(6, 4), month = date.substr(0, 2), day = date.substr(3, 2);
  if (!for_file_name) return year + "-" + month + "-" + day + " " + time;
  time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
  return year + month + day + "-" + time;
}

}  // namespace

std::string LocalTimeText() {
  return DateAndTime(false);
}

std::string LocalTimeStamp() {
  return DateAndTime(true);
}

platform::Status TakeSnapshot(const StoreLayout& layout, const SnapshotOptions& options,
                              Snapshot* snapshot) {
  *snapshot = Snapshot{};
  std::vector<const StoreIndex*> indexes;
  for (const StoreIndex& index : layout.indexes) indexes.push_back(&index);
  std::sort(indexes.begin(), indexes.end(), [](const StoreIndex* a, const StoreIndex* b) {
    return a->map.host_path < b->map.host_path;
  });

  platform::LockSet record_locks;
  // Read before the locks are asked for, so that time spent waiting for them counts in held.
  Clock::time_point first_taken = Clock::now();
  platform::Status status = TakeRecordLocks(layout.record_locks, options, &record_locks);
  if (!status.ok()) return status;
  std::vector<std::unique_ptr<data::indexkit::IndexHold>> holds;
  for (const StoreIndex* index : indexes) {
    // Added before Take, so a refused hold can still be asked for its fault. Holds stand in the
    // order of indexes, so holds[i] belongs to indexes[i].
    holds.push_back(std::make_unique<data::indexkit::IndexHold>());
    if (holds.back()->Take(index->index.dos_path) != 0) {
      status = platform::Status::OfKind(
          holds.back()->fault_status().kind(),
          "Cannot hold the index " + index->index.name + ": " + holds.back()->fault());
      break;
    }
  }
  // Settling may change a data file, so it is finished for the whole store before the first file
  // is read.
  for (size_t i = 0; status.ok() && i < layout.files.size(); ++i) {
    status = SettleSaves(layout.files[i], snapshot);
  }
  for (size_t i = 0; status.ok() && i < layout.files.size(); ++i) {
    FileCopy copy{layout.files[i].name, ""};
    status = platform::ReadStoreFile(layout.files[i].host_path, &copy.bytes);
    // A failed read still adds its entry, so the files are a whole copy only when the returned
    // status is ok.
    snapshot->files.push_back(std::move(copy));
  }
  for (size_t i = 0; status.ok() && i < indexes.size(); ++i) {
    FileCopy index{indexes[i]->index.name, ""};
    FileCopy map{indexes[i]->map.name, ""};
    if (holds[i]->ReadFiles(&index.bytes, &map.bytes) != 0) {
      status = platform::Status::OfKind(
          holds[i]->fault_status().kind(),
          "Cannot read the index " + index.name + ": " + holds[i]->fault());
    }
    snapshot->files.push_back(std::move(index));
    snapshot->files.push_back(std::move(map));
  }
  // Reached after a failure too; the index holds go before the record locks, the reverse of taking
  // them.
  for (auto& hold : holds) hold->Release();
  record_locks.UnlockAll();
  snapshot->held =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - first_taken);
  snapshot->taken = LocalTimeText();
  return status;
}

}  // namespace tools::backup

// A consistent copy of a store taken while its stations work: every lock the
// stations' writers take on its files is held at once, the files are read into
// memory, and the locks are let go before anything is compressed or written.
//
// The locks are taken in one order, so that the copy and the stations can never
// wait for each other in a circle: first the record and file locks, in the sorted
// order of the network layer (platform/locks.h), then the index kit's command lock
// of each index, in the order of the map files' paths. A station takes an index's
// command lock while it holds a record lock, never the other way round, and holds
// one index's lock at a time; so the copy takes the record locks before the index
// locks, as a station would. The record locks are asked for all at once without
// waiting in the lock (a station may keep a settings file locked for a whole edit):
// while one is refused the copy holds nothing, says who holds it, and asks again.
// The index locks are waited for in the lock, as the stations wait for them:
// a command holds one for a moment only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "tools/backup/store_files.h"

namespace tools::backup {

struct FileCopy {
  std::string name;
  std::string bytes;
};

struct Snapshot {
  std::vector<FileCopy> files;
  // From the first lock taken to the last let go: the longest any station can
  // have been kept waiting by the copy.
  std::chrono::microseconds held{0};
  std::string taken;  // local time the locks were let go, YYYY-MM-DD HH:MM:SS
};

struct SnapshotOptions {
  // How long to go on asking for record locks that stations hold.
  std::chrono::milliseconds most_wait{std::chrono::minutes(10)};
  // Told, at most once a second, what the copy waits for.
  std::function<void(const std::string& waiting_for)> on_wait;
};

platform::Status TakeSnapshot(const StoreLayout& layout, const SnapshotOptions& options,
                              Snapshot* snapshot);

// Local time now as YYYY-MM-DD HH:MM:SS, and as YYYYMMDD-HHMMSS for file names.
std::string LocalTimeText();
std::string LocalTimeStamp();

}  // namespace tools::backup

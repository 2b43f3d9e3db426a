// A consistent copy of a store taken while its stations work: every lock the
// stations' writers take on its files is held at once, the files are read into
// memory, and the locks are let go before anything is compressed or written. A
// save that a station left half done (a live journal beside a data file) is
// settled under those locks first, as the next save of that file would settle it,
// so that the copy holds the records all as they were, never part of each.
//
// The locks are taken in one order, so that the copy and the stations can never
// wait for each other in a circle: first the record and file locks, in the sorted
// order of the network layer (platform/locks/locks.h), then the index kit's command lock
// of each index, in the order of the map files' paths. A station takes an index's
// command lock while it holds a record lock, never the other way round, and holds
// one index's lock at a time; so the copy takes the record locks before the index
// locks, as a station would. The record locks are first asked for all at once
// without waiting; when one is refused (a station may keep a settings file locked
// for a whole edit) the copy says who holds it and then waits in the locks, in
// their order, as the stations wait. The index locks are waited for in the lock
// too: a command holds one for a moment only.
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
  // From the first lock asked for to the last let go: the longest any station can
  // have been kept waiting by the copy.
  std::chrono::microseconds held{0};
  std::string taken;  // local time the locks were let go, YYYY-MM-DD HH:MM:SS
  // For a person: saves a station left half done, settled before the copy (each
  // undone, or its journal set aside: data/record_save.h).
  std::vector<std::string> saves_settled;
};

struct SnapshotOptions {
  // Told, once, what the copy waits for when a station holds a record lock.
  std::function<void(const std::string& waiting_for)> on_wait;
  // How long the copy may wait for the record locks; when it is over, on_give_up is
  // called with what it waited for, from another thread, and must end the process
  // (which lets go of every lock; nothing has been written yet). Without it the
  // copy waits as long as it takes.
  std::chrono::milliseconds most_wait{std::chrono::minutes(10)};
  std::function<void(const std::string& waited_for)> on_give_up;
};

platform::Status TakeSnapshot(const StoreLayout& layout, const SnapshotOptions& options,
                              Snapshot* snapshot);

// Local time now as YYYY-MM-DD HH:MM:SS, and as YYYYMMDD-HHMMSS for file names.
std::string LocalTimeText();
std::string LocalTimeStamp();

}  // namespace tools::backup

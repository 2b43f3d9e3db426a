// The command lock of an index: every kit command holds it for as long as it runs.
// Searches share it; a command that changes the index (or rolls back a journal a
// station left behind) holds it alone. It is made of fcntl byte-range locks on
// three bytes of the index's map file, far past any byte the file holds (the locks
// are advisory: they keep no process from reading or writing the file, only from
// locking the same bytes), so that it holds between machines over a network file
// system that keeps such locks, as the record locks do:
//
//   kQueueByte   held exclusive by a writer from the moment it asks until its
//                command ends: writers take their turns one at a time
//   kGateByte    held exclusive by the writer whose turn has come, only while it
//                waits for the readers inside to finish; a reader holds it shared
//                from the moment it asks until it is inside
//   kDataByte    shared by the readers inside, exclusive for the writer's command
//
// Fair turns: a writer closes the gate before it waits for the readers, so that no
// reader arriving later can keep it waiting; it opens the gate again as soon as it
// is inside, so that the readers arriving during its command queue at the data
// byte holding the gate shared, and the next writer (waiting at the gate) comes in
// only after them. A reader therefore waits for at most one writer's command and
// the readers' commands before it; a writer for the writers ahead of it and the
// commands of the readers inside when its turn comes. The system grants a lock
// wait in no particular order, so the writers waiting at the queue byte are served
// in no particular order among themselves.
//
// A lock that is free is taken in one call: a reader locks gate and data shared at
// once and lets the gate go; a writer locks all three bytes and lets the gate go.
//
// The lock lives in the process: closing any descriptor of the map file, this
// one or another, gives it up (fcntl locks are per process and file).
#pragma once

#include "platform/block_file.h"

namespace data::indexkit {

class CommandLock {
 public:
  // Far past the end of any map file; whole-file locks (tools that hold an index
  // while they replace it) cover these bytes too.
  static constexpr long long kQueueByte = 1LL << 40;
  static constexpr long long kGateByte = kQueueByte + 1;
  static constexpr long long kDataByte = kQueueByte + 2;

  enum class Held { kNone, kShared, kExclusive };

  // Waits for the lock, shared or exclusive, on the given (open) map file. The file
  // must be open for writing for the exclusive lock.
  platform::IoResult Take(platform::BlockFile& map, Held how);
  void Release(platform::BlockFile& map);
  Held held() const { return held_; }

 private:
  platform::IoResult TakeShared(platform::BlockFile& map);
  platform::IoResult TakeExclusive(platform::BlockFile& map);
  Held held_ = Held::kNone;
};

}  // namespace data::indexkit

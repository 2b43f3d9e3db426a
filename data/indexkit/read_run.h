// A run of searches under one shared command lock, on a network file system. A
// program that makes many searches one after the other and nothing else that waits
// (a report reading every customer's transactions) asks for a run; each search of
// it then keeps the shared lock for the next instead of giving it up, so that the
// next one takes no lock, looks for no journal and drops nothing it read: nobody
// can have changed the index while the lock was held.
//
// On a network store the other machines' writers cannot ask a station to let go
// (the ask page of lock_lease.h is this machine's memory), so the run looks for
// them itself: once it has kept the lock for kLookAfterNs it asks the file server,
// at the end of a search, whether a writer waits at the gate of the command lock
// (command_lock.h), and lets go when one does; then again kLookAfterNs later. A
// writer of any machine therefore waits at most about kLookAfterNs and one round
// trip to the server beyond the search in hand. The program lets go itself (Pause)
// before anything that may wait for a person or a printer, and at the end of the
// run. On the machine's own disk a run changes nothing: the lease of lock_lease.h
// keeps searches' locks there already, and writers can ask.
#pragma once

#include <chrono>

#include "platform/files/block_file.h"

namespace data::indexkit {

class ReadRun {
 public:
  static constexpr std::chrono::milliseconds kLookAfter{50};

  void Start() { on_ = true; }
  void End() { on_ = false; }
  bool on() const { return on_; }

  // At the end of a search on a network file system that holds the shared lock
  // through map: whether it keeps it for the next search of the run. False when no
  // run is on, or a writer waits.
  bool Keep(platform::BlockFile& map, long long gate_byte);
  // The lock was kept from the last search (the caller holds it still).
  bool kept() const { return kept_; }
  // The caller lets the kept lock go, or goes on under it.
  void LetGo() { kept_ = false; }

 private:
  using Clock = std::chrono::steady_clock;
  bool on_ = false;
  bool kept_ = false;
  Clock::time_point looked_;  // when the run last looked for a writer, or took the lock
};

}  // namespace data::indexkit

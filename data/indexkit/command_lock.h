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
//   kGateByte    held exclusive by the writer whose turn has come, while it waits
//                for the readers inside; held shared by a reader that has to wait
//                for a writer, while it waits
//   kDataByte    shared by the readers inside, exclusive for the writer's command
//
// Fair turns. A reader first looks at the gate without locking it (a lock that
// readers took, however briefly, would keep a writer waiting for as long as they
// kept coming), and while it is open simply shares the data byte. The writer whose
// turn it is closes the gate, so that readers arriving from then on wait, and it
// waits only for the commands of the readers inside; once inside it opens the gate
// again. Readers arriving during its command wait for the data byte holding the gate
// shared, so that the next writer, which must close the gate, comes in only after
// them. A reader therefore waits for at most the writer inside and the one whose
// turn has come; a writer for the writers ahead of it and the commands of the
// readers inside when its turn comes. The system grants a lock wait in no particular
// order, so the writers of one machine first wait in a line of their own
// (LockLease::WaitInLine), in the order they came, and only the first of it goes
// to the queue byte (the first few, where changes wait for the disk); writers of
// other machines are served as the server grants their waits.
//
// A lock that is free is taken without a wait: a reader that finds the gate open
// takes the data byte in one call; a writer takes all three bytes in one call and
// opens the gate in a second (readers that come during its command must find it
// open, to wait at the data byte ahead of the next writer).
//
// The lock belongs to the map file as this object's file opened it (a lock of the
// open file, platform/files/fcntl_lock.h, wherever the file system keeps one): closing
// another descriptor of the map file leaves it held, and two opens of one index in
// one process take turns as two stations do. Where the file system keeps only the
// process's locks, the lock is the process's, closing any descriptor of the map
// file gives it up, and nothing is kept between commands.
//
// Kept between searches. On this machine's own disk a search's shared lock is
// kept past the end of its command (platform/locks/lock_lease.h) while no writer asks
// for it: the next search goes straight in, and, since no writer can have been
// in between, it may trust what the last one read (continued()). A writer whose
// turn has come asks the stations of this machine to let their kept locks go
// before it waits for the data byte, and its ask stands until its command is over:
// readers of this machine that come meanwhile wait for it above the system's lock
// (LockLease::WaitWhileAsked), where waking costs far less than in the lock.
//
// Writers of one machine. Every lock and unlock of the file, by any process of the
// machine, goes through one list in the system, and a process asleep in a lock wait
// takes tens of microseconds to wake: several stations changing and searching one
// index would spend most of their time there. So a writer of this machine, once at
// the head of its line, waits for its turn above the system's lock first, for up to
// LockLease::Spins::writer_spin_ns: while the ask
// word says another writer of the machine is at its command, it only notes that it
// waits; then it takes the queue byte. A writer that ends its command while another
// waits hands its ask on (LockLease::DoneAsking): the next writer takes it over and
// the queue byte after it, and the readers of the machine, asked out already, stay
// out for up to LockLease::kMostInRow changes in a row rather than come in and be
// asked out again between each two. Readers kept waiting longer than
// LockLease::kMostAskedWaitNs take the system's lock as always and go in before the
// next writer. None of this is needed for safety: every command still holds its
// bytes in the system's lock, and a writer that dies leaves at most an ask that
// keeps the readers of its machine waiting kMostAskedWaitNs.
#pragma once

#include <cstdint>

#include "platform/files/block_file.h"
#include "platform/locks/lock_lease.h"

namespace data::indexkit {

class CommandLock {
 public:
  // Far past the end of any map file; whole-file locks (tools that hold an index
  // while they replace it) cover these bytes too.
  static constexpr long long kQueueByte = 1LL << 40;
  static constexpr long long kGateByte = kQueueByte + 1;
  static constexpr long long kDataByte = kQueueByte + 2;

  enum class Held { kNone, kShared, kExclusive };

  // Ties the lock to its (open) map file; with keep, searches keep the shared lock
  // between commands where that can be done; slow: a change waits for the disk
  // while it holds the lock (its flushes are made under it, as through the journal),
  // so that the writers of this machine line up for it as for a long turn. Forget
  // before the file is closed.
  void Bind(const platform::BlockFile& map, bool keep, bool slow);
  void Forget(platform::BlockFile& map);

  // Waits for the lock, shared or exclusive, on the given (open) map file. The file
  // must be open for writing for the exclusive lock.
  platform::Status Take(platform::BlockFile& map, Held how);
  // At the end of a command: a search's shared lock may be kept for the next one.
  void Release(platform::BlockFile& map);
  Held held() const { return held_; }
  // The last Take found the shared lock kept by the search before it, held
  // without a break since: no writer has been in between.
  bool continued() const { return continued_; }

 private:
  platform::Status TakeShared(platform::BlockFile& map);
  platform::Status TakeExclusive(platform::BlockFile& map);
  void LetGo(platform::BlockFile& map);
  Held held_ = Held::kNone;
  bool continued_ = false;
  uint32_t asked_ = 0;    // this writer's ask, until its command is over
  uint32_t in_line_ = 0;  // its place in the line of this machine's writers
  int holder_ = 0;        // the process that took the lock held
  bool slow_ = false;     // its changes wait for the disk under the lock
  platform::LockLease lease_;
};

}  // namespace data::indexkit

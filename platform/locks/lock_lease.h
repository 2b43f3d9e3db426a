// A shared byte-range lock kept from one short use to the next. A search of the
// index kit takes the command lock shared and gives it up at its end; a station
// that searches again a few microseconds later would take it again. Each take and
// each release is a call into the system on a lock list that every process of the
// machine shares for that file, so stations searching the same index queue there
// and do less together than one alone. A lease keeps the lock between commands
// instead, while nobody else asks for it, and the next command goes straight in.
//
// The lock itself stays what it was: a process reads only while it truly holds the
// shared lock. What the lease adds is only when the lock is let go:
//   - at the end of a command, when a writer on this machine has asked for its turn,
//     or the lease is older than kMostHeld;
//   - by the process's keeper thread, once the lease has lain unused for kMostIdle
//     (whatever the program is doing meanwhile: waiting for a key, a printer or a
//     sort), at once when a writer on this machine asks;
//   - before the program stops on a stop signal (it cannot let anything go while
//     stopped).
// A writer on this machine asks through a word in a page of shared memory that
// the stations of the store share (AskToLetGo): the file `index-turns` in the lock
// folder beside the index, made as every lock file is, of the store's group and
// mode. The word also hands the ask from one writer of the machine to the next
// (DoneAsking, TakeHandedOn); writers on another machine cannot reach it, and wait
// for kMostHeld at most. A page that cannot be used (a link, a file of the wrong
// size or one this account may not open, one cut short while in use) is said once
// on standard error and taken as no page: the process keeps no leases and asks
// nobody, and its commands wait in the system's locks alone. On a network file
// system no lease is kept at all: there a lock is a message to the server, not a
// lock list in this machine's memory, and the lease would only make the other
// machines wait.
//
// The lock kept is one of the open file (fcntl_lock.h), which no close of another
// descriptor of the same file can drop: what the lease says it holds, the system
// holds. Where the file system keeps only the process's kind, nothing is kept.
// Two leases of one process on the same file lock each other out as two processes
// would: BeforeLockChange gives up every other kept lease on that file before a
// command of this process takes or gives up a lock on it.
//
// ZEB_LEASE=off keeps no leases (every command takes and gives up its lock).
// A process that keeps none still asks the others, as a writer, to let go.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/block_file.h"

namespace platform {

class LockLease {
 public:
  // How long a lease may be held across commands, and how long one may lie unused.
  static constexpr int64_t kMostHeldNs = 5'000'000;
  static constexpr int64_t kMostIdleNs = 2'000'000;

  LockLease() = default;
  ~LockLease() { Unbind(); }
  LockLease(const LockLease&) = delete;
  LockLease& operator=(const LockLease&) = delete;

  // Ties the lease to the lock the caller takes on the range of the open file.
  // Returns false (and the caller simply takes and gives up its lock each time) on
  // a network file system, or when the process holds as many leases as it can.
  // Without keep (or with ZEB_LEASE=off) the lease is tied but keeps nothing: it
  // knows its file, so that its lock changes end other leases on it, and it asks.
  bool Bind(const BlockFile& file, long long offset, long long length, bool keep);
  // Gives up the lease and unties it (before the file is closed).
  void Unbind();
  bool bound() const { return slot_ >= 0; }

  // At the start of a command: true when the shared lock kept at the end of the
  // last one is still held, unbroken, and no writer has asked for it; it is then
  // the command's again. False: the caller takes the lock itself.
  bool Resume();
  // The caller has just taken the shared lock itself; from now on the lease holds it.
  void Taken();
  // At the end of the command: keeps the lock for the next one, or, when a writer
  // waits or the lease has been held long enough, lets it go now.
  void Keep();
  // Lets the lock go now if the lease holds it, whether in use or kept.
  void GiveUp();
  // Before the caller takes or gives up a lock on the file itself (as a writer, or
  // without a lease): gives up every lease of this process on the same file,
  // this one included.
  void BeforeLockChange();

  // For a writer whose turn has come and who waits for the readers: asks every
  // station on this machine that keeps a lease on the file to let it go. Returns
  // what to pass to DoneAsking once the writer's command is over (or it gave up).
  // slow: the writer's command waits for the disk (milliseconds): the readers of
  // this machine sleep at once rather than wait above the lock.
  uint32_t AskToLetGo(bool slow = false);
  // The stations that keep a lease on the file while their programs do something
  // else (wait for a key, a printer) let it go through their keeper threads, which
  // the ask alone does not wake: a writer wakes them once the stations at their
  // commands, which see the ask at their ends, have had a moment to let go.
  void WakeKeepers();
  // Once the writer's command is over and its locks are given up. Where another
  // writer of this machine waits for its turn, the ask is handed on to it instead
  // of ended (TakeHandedOn): the readers stay out, rather than come in and be asked
  // out again a few microseconds later, for at most kMostInRow changes in a row;
  // an ask handed on that no writer takes within kHandOverNs ends.
  static constexpr uint32_t kMostInRow = 8;
  static constexpr int64_t kHandOverNs = 5'000;
  void DoneAsking(uint32_t ask);
  // For a writer waiting for its turn at the queue: whether a writer of this
  // machine is at its command (this writer is then noted as waiting, so that the
  // ask is handed on to it; not for a slow one, which it does not wait for above the
  // lock), has just handed its ask on, or neither.
  enum class Turn { kOpen, kWriterAtCommand, kSlowWriterAtCommand, kHandedOn };
  Turn WriterTurn() const;
  // Takes over an ask handed on: returns it (for DoneAsking) or 0 when another
  // waiting writer took it first or there is none. Whoever takes it takes the
  // queue next; the readers of this machine stay out meanwhile.
  uint32_t TakeHandedOn(bool slow = false);
  // The writers of this machine take their turns at the file in the order they
  // came: WaitInLine gives the writer a ticket and returns once the turns of all
  // the writers ahead of it are done, so that only one writer of the machine at a
  // time goes to the system's lock. With slow (its change waits for the disk, for
  // milliseconds) it returns once all but kAtTheLockSlow - 1 of those ahead are
  // done: a few wait asleep in the system's lock, and whichever the system wakes
  // first when a turn ends goes on, rather than one given writer that may wait for
  // a core. The writer next in line waits awake while the turns lately were short
  // enough for that to pay (a few times the recent turn, and never past
  // Spins::writer_spin_ns: where turns take longer, it sleeps at once); the others
  // sleep, and each turn's end wakes the writer that may go to the lock now and the
  // one behind it. A writer ahead whose process is gone is passed over, and so is
  // the line when nobody ahead took a step for a while and nobody holds the lock.
  // It returns the place to pass to LeaveLine once the command is over or given up
  // (0: there is no line, no page). None of this is needed for safety: the writer
  // still takes its lock in the system afterwards.
  static constexpr uint32_t kTicketsAhead = 1u << 20;
  static constexpr uint32_t kAtTheLockSlow = 3;
  uint32_t WaitInLine(bool slow = false);
  void LeaveLine(uint32_t place);

  // For a reader about to take the lock while a writer of this machine has asked:
  // waits, without a call into the system at first, until that writer's command is
  // over (a change with flushes off takes some microseconds, far less than going to
  // sleep in the lock and being woken; the changes of several writers in a row, a
  // few hundred), or at most kMostAskedWaitNs; then the reader takes the lock as
  // always, and goes in before the next writer.
  static constexpr int64_t kSpinNs = 200'000;
  static constexpr int64_t kMostAskedWaitNs = 2'000'000;
  void WaitWhileAsked() const;
  // How long the waits above the system's lock last, and after how many rounds a
  // spin ends whatever the clock says. The defaults are the figures above; a test
  // that must see a handing on whatever else the machine runs meanwhile sets a long
  // hand_over_ns, and restores what spins() gave.
  struct Spins {
    int64_t hand_over_ns = kHandOverNs;
    int64_t reader_spin_ns = kSpinNs;
    int64_t writer_spin_ns = 300'000;  // a writer's, for its turn and for the readers
    // How long a writer waits in line at most (WaitInLine), should the line not
    // move: then it goes to the system's lock as always.
    int64_t most_in_line_ns = 200'000'000;
    unsigned most_rounds = 100'000;
  };
  static void SetSpins(const Spins& spins);
  // How many rounds of a wait above the lock pass between two offers of the core
  // to another process: often enough that, with more stations than free cores, the
  // writer waited for is not kept from its command by those that wait for it.
  static constexpr unsigned kYieldEvery = 4;
  static Spins spins();

  // Whether some writer on this machine has asked and not yet said it is done.
  bool Asked() const;
  // Forgets an ask that no writer stands behind any more (one that died while it
  // waited): the caller has seen that nobody waits for the file's writer turn.
  void ForgetStaleAsk();

 private:
  // The file's word in the store's page, found at its first use and made where
  // make says; null without one.
  uint32_t* Word(bool make = false) const;
  int slot_ = -1;
  std::string host_path_;
  enum class PageLook { kNot, kLooked, kMade };
  mutable PageLook page_looked_ = PageLook::kNot;
  bool known_ = false;  // the file's identity, even where no slot was free
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// Lets every kept lease of the process go (not one a command is using): for the
// stop signal's handler, and safe to call there.
void GiveUpKeptLeases();

}  // namespace platform

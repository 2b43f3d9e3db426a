#include "data/indexkit/command_lock.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace data::indexkit {
namespace {

using Mode = platform::BlockFile::LockMode;

// How long to step back before asking again when the system refuses a lock wait
// as a circle of waits (which the turns above cannot form between stations, but a
// process holding several indexes at once may meet).
constexpr auto kBackOff = std::chrono::milliseconds(2);

}  // namespace

void CommandLock::Bind(const platform::BlockFile& map, bool keep, bool slow) {
  lease_.Bind(map, kQueueByte, 3, keep);
  slow_ = slow;
}

platform::Status CommandLock::TakeShared(platform::BlockFile& map) {
  bool closed = false;
  bool taken = false;
  platform::Status done = map.LockedByOthers(kGateByte, 1, Mode::kShared, &closed);
  if (done.ok() && !closed) done = map.LockBytes(kDataByte, 1, Mode::kShared, false, &taken);
  if (done.ok() && !taken) {
    // A writer is waiting for its turn or inside: queue at the gate, then at the
    // data byte holding the gate.
    done = map.LockBytes(kGateByte, 1, Mode::kShared, true);
    if (done.ok()) done = map.LockBytes(kDataByte, 1, Mode::kShared, true);
    if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kNone, false);
  }
  // An ask to let kept locks go that no writer stands behind any more (its writer
  // died waiting) would keep this machine's searches from keeping theirs.
  bool waiting = false;
  if (done.ok() && lease_.Asked() &&
      map.LockedByOthers(kQueueByte, 1, Mode::kExclusive, &waiting).ok() && !waiting) {
    lease_.ForgetStaleAsk();
  }
  return done;
}

namespace {

// A wait of some microseconds without a call into the system: on this machine the
// lock a writer waits for is most often given up within that time, and a process
// put to sleep in the system's lock wait and woken again loses far more. Now and
// then it lets another process run, should the one it waits for need the core.
class Spin {
 public:
  // The clock may be one a test fakes: the count of rounds ends the wait as well.
  explicit Spin(int64_t most_ns) : until_(Now() + std::chrono::nanoseconds(most_ns)) {}
  bool more() const { return rounds_ < kMostRounds && Now() < until_; }
  void Pause(int pauses) {
    for (int i = 0; i < pauses; ++i) __builtin_ia32_pause();
    if (++rounds_ % platform::LockLease::kYieldEvery == 0) sched_yield();
  }

 private:
  static constexpr unsigned kMostRounds = 20'000;
  static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point until_;
  unsigned rounds_ = 0;
};

// How long the readers at their commands have to let go of their kept locks before
// the keepers of the others are woken.
constexpr int64_t kKeepersWakeNs = 10'000;

}  // namespace

platform::Status CommandLock::TakeExclusive(platform::BlockFile& map) {
  using Turn = platform::LockLease::Turn;
  bool taken = false;
  platform::Status done;
  // The writers of this machine in the order they came.
  in_line_ = lease_.WaitInLine(slow_);
  // Everything at once, unless a writer of this machine is known to be inside.
  if (lease_.WriterTurn() != Turn::kWriterAtCommand) {
    done = map.LockBytes(kQueueByte, 3, Mode::kExclusive, false, &taken);
    // An ask handed on by the writer before is taken over: the readers are out.
    if (done.ok() && taken) asked_ = lease_.TakeHandedOn(slow_);
  }
  if (done.ok() && !taken) {
    // How long a writer waits above the system's lock, for its turn and then for
    // the readers inside, before it waits in the lock. Over a network file system
    // each try is a message to the server, and nobody on this machine can hand a
    // turn on (no lease is bound there): the writer waits in the lock at once.
    int64_t spin_ns = lease_.bound() ? platform::LockLease::spins().writer_spin_ns : 0;
    uint32_t handed = 0;
    int backoff = 16;
    for (Spin spin(spin_ns); done.ok() && spin.more();) {
      Turn turn = lease_.WriterTurn();
      if (turn == Turn::kSlowWriterAtCommand) break;  // not worth waiting above the lock
      if (turn == Turn::kWriterAtCommand) {
        spin.Pause(16);
        continue;
      }
      if (turn == Turn::kHandedOn) {
        handed = lease_.TakeHandedOn(slow_);
        if (handed != 0) break;
        continue;
      }
      // No writer of this machine at its command: the readers, or a writer of
      // another machine, are in the way.
      done = map.LockBytes(kQueueByte, 1, Mode::kExclusive, false, &taken);
      if (taken) break;
      spin.Pause(backoff);
      backoff = std::min(backoff * 2, 512);
    }
    // An ask taken over is this writer's from now on: should the wait below fail,
    // Take ends it.
    asked_ = handed;
    // The readers of this machine stay out under an ask taken over: most often the
    // three bytes are all free, and taken in one call.
    bool inside = false;
    if (done.ok() && !taken && handed != 0) {
      done = map.LockBytes(kQueueByte, 3, Mode::kExclusive, false, &inside);
    }
    if (done.ok() && !taken && !inside) {
      done = map.LockBytes(kQueueByte, 1, Mode::kExclusive, true);
    }
    // The turn is this writer's: the searches of this machine that keep the lock
    // between commands let it go now rather than when their leases run out.
    if (done.ok() && handed == 0) asked_ = lease_.AskToLetGo(slow_);
    taken = inside;
    if (done.ok() && !taken) done = map.LockBytes(kGateByte, 2, Mode::kExclusive, false, &taken);
    if (done.ok() && !taken) {
      // Readers are inside: the gate closes on those still to come, and the
      // writer waits for those inside to end their commands.
      done = map.LockBytes(kGateByte, 1, Mode::kExclusive, true);
      backoff = 16;
      bool woken = false;
      Spin keepers(kKeepersWakeNs);
      for (Spin spin(spin_ns); done.ok() && !taken && spin.more();) {
        done = map.LockBytes(kDataByte, 1, Mode::kExclusive, false, &taken);
        if (taken) break;
        if (!woken && !keepers.more()) {
          lease_.WakeKeepers();
          woken = true;
        }
        spin.Pause(backoff);
        backoff = std::min(backoff * 2, 512);
      }
      if (done.ok() && !taken && !woken) lease_.WakeKeepers();
      if (done.ok() && !taken) done = map.LockBytes(kDataByte, 1, Mode::kExclusive, true);
    }
  }
  if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kNone, false);
  return done;
}

platform::Status CommandLock::Take(platform::BlockFile& map, Held how) {
  continued_ = held_ == Held::kNone && how == Held::kShared && lease_.Resume();
  if (continued_) {
    held_ = Held::kShared;
    return platform::Status::Ok();
  }
  LetGo(map);
  // A writer of this machine is at its command: wait for it above the system's
  // lock, where waking is cheap.
  if (how == Held::kShared && lease_.Asked()) lease_.WaitWhileAsked();
  for (;;) {
    platform::Status done = how == Held::kShared ? TakeShared(map) : TakeExclusive(map);
    if (done.ok()) {
      held_ = how;
      holder_ = getpid();
      if (how == Held::kShared) lease_.Taken();
      return done;
    }
    map.LockBytes(kQueueByte, 3, Mode::kNone, false);
    lease_.LeaveLine(std::exchange(in_line_, 0));
    lease_.DoneAsking(std::exchange(asked_, 0));
    if (done.kind() != platform::Status::Kind::kBusy) return done;
    std::this_thread::sleep_for(kBackOff);
  }
}

void CommandLock::Release(platform::BlockFile& map) {
  if (held_ == Held::kShared && lease_.bound()) {
    lease_.Keep();
    held_ = Held::kNone;
    return;
  }
  LetGo(map);
}

// Any change to this process's locks on the file goes through the system for all
// of its descriptors at once, kept leases too: those go first.
void CommandLock::LetGo(platform::BlockFile& map) {
  // A child process shares its parent's open files, and with them a lock of the
  // open file: letting go here would take the parent's lock away. The child holds
  // nothing of its own.
  if (held_ != Held::kNone && holder_ != getpid()) {
    held_ = Held::kNone;
    continued_ = false;
    asked_ = 0;
    in_line_ = 0;
    return;
  }
  lease_.BeforeLockChange();
  if (held_ == Held::kExclusive || (held_ == Held::kShared && !lease_.bound())) {
    map.LockBytes(kQueueByte, 3, Mode::kNone, false);
  }
  // The next writer in line goes now: it takes over the ask, should this one hand
  // it on.
  lease_.LeaveLine(std::exchange(in_line_, 0));
  lease_.DoneAsking(std::exchange(asked_, 0));
  held_ = Held::kNone;
  continued_ = false;
}

void CommandLock::Forget(platform::BlockFile& map) {
  LetGo(map);
  lease_.Unbind();
}

}  // namespace data::indexkit

#include "data/indexkit/command_lock.h"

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

platform::Status CommandLock::TakeExclusive(platform::BlockFile& map) {
  bool taken = false;
  platform::Status done = map.LockBytes(kQueueByte, 3, Mode::kExclusive, false, &taken);
  if (done.ok() && !taken) {
    done = map.LockBytes(kQueueByte, 1, Mode::kExclusive, true);
    // The turn is this writer's: the searches of this machine that keep the lock
    // between commands let it go now rather than when their leases run out.
    if (done.ok()) asked_ = lease_.AskToLetGo();
    if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kExclusive, true);
    if (done.ok()) done = map.LockBytes(kDataByte, 1, Mode::kExclusive, true);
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
      if (how == Held::kShared) lease_.Taken();
      return done;
    }
    map.LockBytes(kQueueByte, 3, Mode::kNone, false);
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
  lease_.BeforeLockChange();
  if (held_ == Held::kExclusive || (held_ == Held::kShared && !lease_.bound())) {
    map.LockBytes(kQueueByte, 3, Mode::kNone, false);
  }
  lease_.DoneAsking(std::exchange(asked_, 0));
  held_ = Held::kNone;
  continued_ = false;
}

void CommandLock::Forget(platform::BlockFile& map) {
  LetGo(map);
  lease_.Unbind();
}

}  // namespace data::indexkit

#include "data/indexkit/command_lock.h"

#include <chrono>
#include <thread>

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
  if (!done.ok() || taken) return done;
  // A writer is waiting for its turn or inside: queue at the gate, then at the data
  // byte holding the gate.
  done = map.LockBytes(kGateByte, 1, Mode::kShared, true);
  if (done.ok()) done = map.LockBytes(kDataByte, 1, Mode::kShared, true);
  if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kNone, false);
  return done;
}

platform::Status CommandLock::TakeExclusive(platform::BlockFile& map) {
  bool taken = false;
  platform::Status done = map.LockBytes(kQueueByte, 3, Mode::kExclusive, false, &taken);
  if (done.ok() && !taken) {
    done = map.LockBytes(kQueueByte, 1, Mode::kExclusive, true);
    if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kExclusive, true);
    if (done.ok()) done = map.LockBytes(kDataByte, 1, Mode::kExclusive, true);
  }
  if (done.ok()) done = map.LockBytes(kGateByte, 1, Mode::kNone, false);
  return done;
}

platform::Status CommandLock::Take(platform::BlockFile& map, Held how) {
  Release(map);
  for (;;) {
    platform::Status done = how == Held::kShared ? TakeShared(map) : TakeExclusive(map);
    if (done.ok()) {
      held_ = how;
      return done;
    }
    map.LockBytes(kQueueByte, 3, Mode::kNone, false);
    if (done.kind() != platform::Status::Kind::kBusy) return done;
    std::this_thread::sleep_for(kBackOff);
  }
}

void CommandLock::Release(platform::BlockFile& map) {
  if (held_ != Held::kNone) map.LockBytes(kQueueByte, 3, Mode::kNone, false);
  held_ = Held::kNone;
}

}  // namespace data::indexkit

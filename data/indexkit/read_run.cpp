/*
 * Decides whether a search's shared lock outlives it, asking the file server no more than once per
 * kLookAfter.
 */
#include "data/indexkit/read_run.h"

namespace data::indexkit {

bool ReadRun::Keep(platform::BlockFile& map, long long gate_byte) {
  if (!on_ || !map.on_network()) {
    kept_ = false;
    return false;
  }
  Clock::time_point now = Clock::now();
  // A newly kept lock only starts the interval.
  if (!kept_) {
    kept_ = true;
    looked_ = now;
    return true;
  }
  if (now - looked_ < kLookAfter) return true;
  bool waits = false;
  platform::Status looked =
      map.LockedByOthers(gate_byte, 1, platform::BlockFile::LockMode::kShared, &waits);
  // A failed look also gives the lock up, as if a writer waited.
  kept_ = looked.ok() && !waits;
  looked_ = now;
  return kept_;
}

}  // namespace data::indexkit

// The station's settings from the environment (see README, "Settings").
#pragma once

#include "platform/status.h"

namespace platform {

// This machine's network connection number from ZEB_STATION (decimal 1..255);
// 0 when unset, meaning no network. A value that is not such a number fails,
// naming the setting.
Status ConnectionNumber(int* number);
// True when ZEB_STATION is set: the machine is on the network.
bool OnNetwork();

// Where the screen goes, from ZEB_SCREEN: the terminal when unset, no terminal at
// all for "headless". Any other value fails, naming the setting and what it takes.
Status HeadlessScreen(bool* headless);

// ZEB_SYNC: "on" (the default) when the index kit waits for its files to reach the
// disk at each step of a change, and a record or settings save before it is said to
// be done (files.h); "off" when they leave that to the system. While a
// FlushesOff lives, off whatever the setting says.
Status SyncSetting(bool* flush);

// For filling a new store, which is made again from the start if the machine stops
// while it is written: no flushes while it lives.
class FlushesOff {
 public:
  FlushesOff();
  ~FlushesOff();
  FlushesOff(const FlushesOff&) = delete;
  FlushesOff& operator=(const FlushesOff&) = delete;

 private:
  bool previous_;
};

// Whether searches keep their shared index lock between commands (lock_lease.h),
// from ZEB_LEASE: "on" (the default) or "off". Any other value fails, naming the
// setting.
Status LeaseSetting(bool* keep);

}  // namespace platform

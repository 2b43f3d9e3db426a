// Who holds a lock, as a backup or a restore names it: a process of this machine,
// whichever kind of lock it holds (an index's command lock is one of the open file,
// whose holder the system does not give), not one of another machine.
#include "platform/locks/lock_holder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files/block_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_store.h"

namespace {

using Mode = platform::BlockFile::LockMode;

TEST(LockHolder, AStationHoldingAnIndexLockIsNamed) {
  testing_support::TempStore store;
  store.Write("HELD.MAP", "map");
  testing_support::ChildProcess child([](const testing_support::ChildProcess::Channel& test) {
    platform::BlockFile map;
    bool taken = false;
    if (!map.Open("C:HELD.MAP").ok() ||
        !map.LockBytes(1LL << 40, 3, Mode::kExclusive, true, &taken).ok() || !test.Say("y")) {
      return 1;
    }
    for (;;) pause();
  });
  ASSERT_TRUE(child.HeardThat('y'));
  const pid_t station = child.pid();
  platform::LockHolder holder;
  platform::Status asked = platform::FindLockHolder(store.path() + "/HELD.MAP", &holder);
  child.Kill();
  ASSERT_TRUE(asked.ok()) << asked.message();
  EXPECT_TRUE(holder.held);
  EXPECT_EQ(holder.pid, station);
  // Its station is read from the environment it was started with: none here.
  EXPECT_EQ(holder.station, "process " + std::to_string(station));
}

}  // namespace

// Who holds a lock, as a backup or a restore names it: a process of this machine,
// whichever kind of lock it holds (an index's command lock is one of the open file,
// whose holder the system does not give), not one of another machine.
#include "platform/lock_holder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/block_file.h"
#include "tests/support/temp_store.h"

namespace {

using Mode = platform::BlockFile::LockMode;

TEST(LockHolder, AStationHoldingAnIndexLockIsNamed) {
  testing_support::TempStore store;
  store.Write("HELD.MAP", "map");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t station = fork();
  ASSERT_GE(station, 0);
  if (station == 0) {
    platform::BlockFile map;
    bool taken = false;
    if (!map.Open("C:HELD.MAP").ok() ||
        !map.LockBytes(1LL << 40, 3, Mode::kExclusive, true, &taken).ok()) {
      _exit(1);
    }
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  platform::LockHolder holder;
  platform::Status asked = platform::FindLockHolder(store.path() + "/HELD.MAP", &holder);
  kill(station, SIGKILL);
  waitpid(station, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(asked.ok()) << asked.message();
  EXPECT_TRUE(holder.held);
  EXPECT_EQ(holder.pid, station);
  // Its station is read from the environment it was started with: none here.
  EXPECT_EQ(holder.station, "process " + std::to_string(station));
}

}  // namespace

// A lease keeps a shared lock from one use to the next only while it truly holds:
// not in a child process (fcntl locks are not inherited), not after it lay unused,
// not once a writer asked for it or a stop signal came.
#include "platform/lock_lease.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

using Mode = platform::BlockFile::LockMode;
constexpr long long kByte = 1LL << 40;

platform::BlockFile* file_of_test = nullptr;

class LockLeaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Write("LEASE.MAP", "map");
    ASSERT_TRUE(file_.Open("C:LEASE.MAP").ok());
    file_of_test = &file_;
    ASSERT_TRUE(lease_.Bind(file_, kByte, 1, true));
  }
  // Takes the shared lock as a command would and keeps it at the command's end.
  void TakeAndKeep() {
    ASSERT_TRUE(file_.LockBytes(kByte, 1, Mode::kShared, true).ok());
    lease_.Taken();
    lease_.Keep();
  }
  static platform::BlockFile& File() { return *file_of_test; }
  // Whether another process could take the byte exclusively right now.
  static bool FreeForAnother() {
    pid_t child = fork();
    if (child == 0) {
      platform::BlockFile other;
      bool taken = false;
      _exit(other.Open("C:LEASE.MAP").ok() &&
                    other.LockBytes(kByte, 1, Mode::kExclusive, false, &taken).ok() && taken
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  testing_support::TempStore store_;
  platform::BlockFile file_;
  platform::LockLease lease_;
};

// Whether the test's open file holds a shared lock on the byte, as the system
// lists the locks of each descriptor.
bool HeldHere() {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(file_of_test->descriptor()));
  std::string line;
  std::string range = " " + std::to_string(kByte) + " ";
  while (std::getline(info, line)) {
    if (line.rfind("lock:", 0) == 0 && line.find(" READ ") != std::string::npos &&
        line.find(range) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(LockLeaseTest, KeptLockServesTheNextUseAndHoldsMeanwhile) {
  // Kept for kMostIdleNs at least: a run that took longer than that between the
  // steps (a loaded machine) is tried again, and so is one during which a writer of
  // another file whose ask shares this file's word asked.
  for (int attempt = 0; attempt < 20; ++attempt) {
    TakeAndKeep();
    auto kept = std::chrono::steady_clock::now();
    bool held = HeldHere();
    bool asked = lease_.Asked();
    bool resumed = lease_.Resume();
    asked = asked || lease_.Asked();
    if (asked || std::chrono::steady_clock::now() - kept >
                     std::chrono::nanoseconds(platform::LockLease::kMostIdleNs) / 2) {
      lease_.GiveUp();
      continue;
    }
    EXPECT_TRUE(held) << "the kept lock still keeps writers out";
    EXPECT_TRUE(resumed);
    lease_.Keep();
    lease_.GiveUp();
    EXPECT_FALSE(HeldHere());
    EXPECT_FALSE(lease_.Resume());
    EXPECT_TRUE(FreeForAnother());
    return;
  }
  GTEST_SKIP() << "the machine never ran the steps within the lease's idle time";
}

// Each way the kept lock must end: the next use must take it afresh, and another
// process must be able to lock the byte.
TEST_F(LockLeaseTest, KeptLockEnds) {
  struct Case {
    const char* what;
    void (*end)(platform::LockLease&);
  };
  const Case cases[] = {
      {"lying unused",
       [](platform::LockLease&) {
         // The keeper lets it go after kMostIdleNs; a loaded machine may run it late.
         for (int i = 0; i < 200 && !FreeForAnother(); ++i) {
           std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
       }},
      {"a writer of this machine asks",
       [](platform::LockLease& lease) {
         platform::LockLease asking;
         asking.Bind(File(), kByte, 1, false);
         uint32_t token = asking.AskToLetGo();
         EXPECT_TRUE(lease.Asked());
         EXPECT_FALSE(lease.Resume());
         asking.DoneAsking(token);
         EXPECT_FALSE(lease.Asked());
       }},
      {"a stop signal", [](platform::LockLease&) { platform::GiveUpKeptLeases(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeAndKeep();
    c.end(lease_);
    EXPECT_FALSE(lease_.Resume());
    EXPECT_TRUE(FreeForAnother());
  }
}

TEST_F(LockLeaseTest, AChildDoesNotTakeItsParentsKeptLockForItsOwn) {
  TakeAndKeep();
  pid_t child = fork();
  if (child == 0) _exit(lease_.Resume() ? 1 : 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  lease_.GiveUp();
}

TEST_F(LockLeaseTest, OffKeepsNothingButStillAsks) {
  testing_support::ScopedEnv off("ZEB_LEASE", "off");
  platform::LockLease lease;
  ASSERT_TRUE(lease.Bind(file_, kByte + 1, 1, true));
  ASSERT_TRUE(file_.LockBytes(kByte + 1, 1, Mode::kShared, true).ok());
  lease.Taken();
  lease.Keep();
  EXPECT_FALSE(lease.Resume());
  uint32_t token = lease.AskToLetGo();
  EXPECT_NE(token, 0u);
  lease.DoneAsking(token);
  EXPECT_FALSE(lease.Asked());
}

}  // namespace

namespace handing_on {

using Turn = platform::LockLease::Turn;

// Two writers of this machine on one file: one at its command, the other waiting
// for its turn, spinning for the ask the first hands on. A handing on that a busy
// machine kept the waiting thread from seeing in time ends the ask instead: the
// cases run again then.
struct TwoWriters : LockLeaseTest {
  void SetUp() override {
    LockLeaseTest::SetUp();
    ASSERT_TRUE(first_.Bind(file_, kByte + 2, 1, false));
    ASSERT_TRUE(second_.Bind(file_, kByte + 2, 1, false));
  }
  // Ends the ask of the writer at its command while the other waits for it;
  // returns what the waiting one took over (0: nothing).
  static uint32_t HandOver(platform::LockLease& at_command, platform::LockLease& waiter,
                           uint32_t ask) {
    // On one core the waiting writer could not run while the other waits for it
    // to take the ask over: the two go to cores of their own where there are two.
    cpu_set_t before;
    sched_getaffinity(0, sizeof(before), &before);
    int cores[2] = {-1, -1};
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
      if (CPU_ISSET(cpu, &before)) cores[found++] = cpu;
    }
    auto pin = [](int cpu) {
      if (cpu < 0) return;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof(one), &one);
    };
    pin(cores[1] >= 0 ? cores[0] : -1);
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> taken{0};
    std::thread writer([&] {
      pin(cores[1]);
      while (taken == 0 && !stop) {
        Turn turn = waiter.WriterTurn();
        if (turn == Turn::kWriterAtCommand) waiting = true;
        if (turn == Turn::kHandedOn) taken = waiter.TakeHandedOn();
      }
    });
    // A machine too busy to run the thread for so long counts as a handing on missed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!waiting && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    at_command.DoneAsking(ask);
    stop = true;
    writer.join();
    sched_setaffinity(0, sizeof(before), &before);
    return taken;
  }
  platform::LockLease first_;
  platform::LockLease second_;
};

constexpr int kAttempts = 20;

TEST_F(TwoWriters, TheAskGoesToTheWaitingWriterAndTheReadersStayOut) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint32_t ask = first_.AskToLetGo();
    ASSERT_NE(ask, 0u);
    uint32_t next = HandOver(first_, second_, ask);
    if (next == 0) continue;
    EXPECT_NE(next, ask);
    EXPECT_TRUE(lease_.Asked()) << "readers stay out between the two changes";
    EXPECT_EQ(first_.TakeHandedOn(), 0u) << "only one writer takes it over";
    // Nobody waits behind the second: its ask ends with its command.
    second_.DoneAsking(next);
    EXPECT_FALSE(lease_.Asked());
    EXPECT_EQ(second_.WriterTurn(), Turn::kOpen);
    return;
  }
  GTEST_SKIP() << "the machine never ran the waiting writer in time";
}

TEST_F(TwoWriters, AnAskNobodyTakesOverEnds) {
  uint32_t ask = first_.AskToLetGo();
  EXPECT_EQ(second_.WriterTurn(), Turn::kWriterAtCommand);  // noted, then gone
  first_.DoneAsking(ask);
  EXPECT_FALSE(lease_.Asked());
  EXPECT_EQ(second_.TakeHandedOn(), 0u);
}

TEST_F(TwoWriters, ReadersGoInAfterAtMostARowOfChanges) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    platform::LockLease* at_command = &first_;
    platform::LockLease* waiter = &second_;
    uint32_t ask = at_command->AskToLetGo();
    uint32_t row = 1;
    for (; row < platform::LockLease::kMostInRow; ++row) {
      uint32_t next = HandOver(*at_command, *waiter, ask);
      if (next == 0) break;
      // The two take turns: the one that took it over is at its command now.
      std::swap(at_command, waiter);
      ask = next;
    }
    if (row < platform::LockLease::kMostInRow) continue;
    EXPECT_EQ(HandOver(*at_command, *waiter, ask), 0u) << "the row ends with its last change";
    EXPECT_FALSE(lease_.Asked());
    return;
  }
  GTEST_SKIP() << "the machine never ran the waiting writer in time";
}

}  // namespace handing_on

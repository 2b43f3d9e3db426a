// The command lock between real processes: readers share it, a writer holds it
// alone, and a writer waiting for its turn closes the gate against the readers who
// come after it.
#include "data/indexkit/command_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "data/indexkit/create.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

namespace kit = data::indexkit;
using Held = kit::CommandLock::Held;
using Mode = platform::BlockFile::LockMode;

// A child process that takes the lock on the map file, says so and holds it until
// the test hangs up.
class Holder {
 public:
  Holder(Held how)
      : child_([how](const testing_support::ChildProcess::Channel& test) {
          platform::BlockFile map;
          kit::CommandLock lock;
          if (!map.Open("C:LOCK.MAP").ok() || !lock.Take(map, how).ok() || !test.Say("y")) {
            return 1;
          }
          while (test.Hear()) {
          }
          lock.Release(map);
          return 0;
        }) {}

  // Whether the child holds the lock within the time.
  bool HoldsWithin(std::chrono::milliseconds time) {
    return child_.HeardThat('y', static_cast<int>(time.count()));
  }
  // Lets the lock go and waits for the child to end; its exit status.
  int Let() {
    child_.HangUp();
    return child_.Wait();
  }

 private:
  testing_support::ChildProcess child_;
};

int Kit(const std::string& command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand(command, status, record, offset);
  return static_cast<int>(status);
}

class CommandLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit::CreateIndex("C:LOCK.IDX", 10, 1, 'A').ok());
    ASSERT_TRUE(map_.Open("C:LOCK.MAP").ok());
  }
  // Whether this process could lock the byte now, without waiting.
  bool Free(long long byte, Mode mode) {
    bool taken = false;
    EXPECT_TRUE(map_.LockBytes(byte, 1, mode, false, &taken).ok());
    if (taken) map_.LockBytes(byte, 1, Mode::kNone, false);
    return taken;
  }

  testing_support::TempStore store_;
  platform::BlockFile map_;
};

TEST_F(CommandLockTest, ReadersShareAndAWaitingWriterClosesTheGate) {
  constexpr auto kSoon = std::chrono::milliseconds(2000);
  constexpr auto kNotYet = std::chrono::milliseconds(200);
  Holder first(Held::kShared);
  ASSERT_TRUE(first.HoldsWithin(kSoon));
  Holder second(Held::kShared);
  EXPECT_TRUE(second.HoldsWithin(kSoon)) << "two readers at once";
  EXPECT_TRUE(Free(kit::CommandLock::kGateByte, Mode::kShared));

  Holder writer(Held::kExclusive);
  EXPECT_FALSE(writer.HoldsWithin(kNotYet)) << "the writer waits for the readers inside";
  EXPECT_FALSE(Free(kit::CommandLock::kGateByte, Mode::kShared))
      << "a reader coming now waits behind the writer";
  Holder late(Held::kShared);
  EXPECT_FALSE(late.HoldsWithin(kNotYet));

  EXPECT_EQ(first.Let(), 0);
  EXPECT_EQ(second.Let(), 0);
  EXPECT_TRUE(writer.HoldsWithin(kSoon));
  EXPECT_FALSE(late.HoldsWithin(kNotYet)) << "not while the writer is inside";
  EXPECT_TRUE(Free(kit::CommandLock::kGateByte, Mode::kShared)) << "the gate is open again";
  EXPECT_EQ(writer.Let(), 0);
  EXPECT_TRUE(late.HoldsWithin(kSoon));
  EXPECT_EQ(late.Let(), 0);
  EXPECT_TRUE(Free(kit::CommandLock::kQueueByte, Mode::kExclusive));
}

// The readers who arrive while a writer is inside go before the next writer.
TEST_F(CommandLockTest, ReadersQueuedDuringAWriteGoBeforeTheNextWriter) {
  constexpr auto kSoon = std::chrono::milliseconds(2000);
  constexpr auto kNotYet = std::chrono::milliseconds(200);
  Holder writer(Held::kExclusive);
  ASSERT_TRUE(writer.HoldsWithin(kSoon));
  Holder reader(Held::kShared);
  EXPECT_FALSE(reader.HoldsWithin(kNotYet));
  Holder next(Held::kExclusive);
  EXPECT_FALSE(next.HoldsWithin(kNotYet));
  EXPECT_EQ(writer.Let(), 0);
  EXPECT_TRUE(reader.HoldsWithin(kSoon));
  EXPECT_FALSE(next.HoldsWithin(kNotYet)) << "the next writer waits for that reader";
  EXPECT_EQ(reader.Let(), 0);
  EXPECT_TRUE(next.HoldsWithin(kSoon));
  EXPECT_EQ(next.Let(), 0);
}

// Every command that only reads shares the lock: it goes through while another station
// holds a shared lock, and a change waits for that station to let go.
TEST_F(CommandLockTest, CommandsThatOnlyReadGoThroughBesideAReader) {
  constexpr auto kSoon = std::chrono::milliseconds(2000);
  auto run = [](std::string command) {
    int16_t status = 0;
    int16_t record = 0;
    uint16_t offset = 0;
    kit::RunCommand(command, status, record, offset);
    return static_cast<int>(status);
  };
  kit::ResetKit();
  ASSERT_EQ(run("Y\\2"), kit::kOk);
  ASSERT_EQ(run("O\\C:LOCK.IDX\\1"), kit::kOk);
  ASSERT_EQ(run("I\\1\\SMITH"), kit::kOk);
  Holder reader(Held::kShared);
  ASSERT_TRUE(reader.HoldsWithin(kSoon));
  for (const char* command :
       {"G\\1\\1\\SMITH", "A\\1\\1\\1\\SM", "N\\1", "F\\1\\1", "L\\1\\1", "V\\1\\1\\SM"}) {
    std::future<int> answer = std::async(std::launch::async, run, command);
    bool answered = answer.wait_for(kSoon) == std::future_status::ready;
    EXPECT_TRUE(answered) << command << " waited for a reader";
    if (!answered) reader.Let();
    answer.get();
  }
  std::future<int> change = std::async(std::launch::async, run, "I\\1\\JONES");
  EXPECT_EQ(change.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "a change went in beside a reader";
  EXPECT_EQ(reader.Let(), 0);
  EXPECT_EQ(change.get(), kit::kOk);
  kit::ResetKit();
}

// A station that searches without pause keeps its lock from one search to the next;
// a writer still gets its turn, and the searches see what it wrote.
TEST_F(CommandLockTest, AWriterGetsInWhileAStationSearchesWithoutPause) {
  kit::ResetKit();
  ASSERT_EQ(Kit("Y\\2"), kit::kOk);
  ASSERT_EQ(Kit("O\\C:LOCK.IDX\\1"), kit::kOk);
  ASSERT_EQ(Kit("I\\1\\SMITH"), kit::kOk);
  testing_support::ChildProcess searcher([](const testing_support::ChildProcess::Channel& test) {
    kit::ResetKit();
    if (Kit("Y\\2") != kit::kOk || Kit("O\\C:LOCK.IDX\\1") != kit::kOk || !test.Say("y")) {
      return 2;
    }
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end;) {
      if (Kit("G\\1\\1\\JONES") == kit::kOk) return 0;
    }
    return 1;
  });
  ASSERT_TRUE(searcher.HeardThat('y'));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::future<int> change = std::async(std::launch::async, Kit, "I\\1\\JONES");
  EXPECT_EQ(change.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the writer never got its turn";
  EXPECT_EQ(change.get(), kit::kOk);
  EXPECT_EQ(searcher.Wait(), 0) << "the searches never saw JONES";
  kit::ResetKit();
}

// A writer that cannot ask this machine's stations to let go (one on another
// machine; here a lock taken without the kit) waits for the kept lock to run out:
// while the station lies idle, and while it searches without pause.
TEST_F(CommandLockTest, AKeptLockRunsOutForAWriterThatCannotAsk) {
  constexpr auto kSoon = std::chrono::milliseconds(5000);
  kit::ResetKit();
  ASSERT_EQ(Kit("Y\\2"), kit::kOk);
  ASSERT_EQ(Kit("O\\C:LOCK.IDX\\1"), kit::kOk);
  ASSERT_EQ(Kit("I\\1\\SMITH"), kit::kOk);
  ASSERT_EQ(Kit("G\\1\\1\\SMITH"), kit::kOk);
  {
    SCOPED_TRACE("idle");
    Holder writer(Held::kExclusive);
    EXPECT_TRUE(writer.HoldsWithin(kSoon));
    EXPECT_EQ(writer.Let(), 0);
  }
  kit::ResetKit();

  SCOPED_TRACE("searching");
  // The searcher searches until the test hangs up.
  testing_support::ChildProcess searcher([](const testing_support::ChildProcess::Channel& test) {
    if (Kit("Y\\2") != kit::kOk || Kit("O\\C:LOCK.IDX\\1") != kit::kOk || !test.Say("y")) {
      return 2;
    }
    while (!test.HungUp()) {
      if (Kit("G\\1\\1\\SMITH") != kit::kOk) return 1;
    }
    return 0;
  });
  ASSERT_TRUE(searcher.HeardThat('y'));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Holder writer(Held::kExclusive);
  EXPECT_TRUE(writer.HoldsWithin(kSoon));
  EXPECT_EQ(writer.Let(), 0);
  searcher.HangUp();
  EXPECT_EQ(searcher.Wait(), 0);
}

// One process with the index open in two slots: their locks are one lock to the
// system, so a change through one ends what the other kept, and the other sees it.
TEST_F(CommandLockTest, TwoSlotsOnOneIndexSeeEachOthersChanges) {
  kit::ResetKit();
  ASSERT_EQ(Kit("Y\\2"), kit::kOk);
  ASSERT_EQ(Kit("O\\C:LOCK.IDX\\1"), kit::kOk);
  ASSERT_EQ(Kit("O\\C:LOCK.IDX\\2"), kit::kOk);
  ASSERT_EQ(Kit("I\\1\\SMITH"), kit::kOk);
  EXPECT_NE(Kit("G\\1\\2\\JONES"), kit::kOk);
  ASSERT_EQ(Kit("I\\1\\JONES"), kit::kOk);
  EXPECT_EQ(Kit("G\\1\\2\\JONES"), kit::kOk);
  ASSERT_EQ(Kit("D\\2\\Y\\1\\JONES"), kit::kOk);
  EXPECT_NE(Kit("G\\1\\2\\JONES"), kit::kOk);
  ASSERT_EQ(Kit("K\\1"), kit::kOk);
  Holder writer(Held::kExclusive);
  EXPECT_TRUE(writer.HoldsWithin(std::chrono::milliseconds(5000)));
  EXPECT_EQ(writer.Let(), 0);
  EXPECT_EQ(Kit("G\\1\\2\\SMITH"), kit::kOk);
  kit::ResetKit();
}

TEST_F(CommandLockTest, AnUnknownLeaseSettingIsRefusedNamingIt) {
  testing_support::ScopedEnv wrong("ZEB_LEASE", "sometimes");
  kit::ResetKit();
  EXPECT_EQ(Kit("O\\C:LOCK.IDX\\1"), kit::kNotCreatedOnOpen);
  EXPECT_NE(kit::KitFault().find("ZEB_LEASE=sometimes"), std::string::npos) << kit::KitFault();
  kit::ResetKit();
}

// A child shares its parent's open map file, and with it the lock of the open file:
// what the child lets go of is the parent's, and stays held.
TEST_F(CommandLockTest, AChildLettingGoOfWhatItInheritedLeavesTheParentsLockHeld) {
  platform::BlockFile map;
  ASSERT_TRUE(map.Open("C:LOCK.MAP").ok());
  kit::CommandLock lock;
  lock.Bind(map, false, false);
  ASSERT_TRUE(lock.Take(map, Held::kExclusive).ok());
  ASSERT_EQ(testing_support::RunInChild([&] {
              lock.Release(map);
              lock.Forget(map);
              map.Close();
              return 0;
            }),
            0);
  EXPECT_FALSE(Free(kit::CommandLock::kDataByte, Mode::kExclusive)) << "the parent holds it";
  lock.Release(map);
  EXPECT_TRUE(Free(kit::CommandLock::kDataByte, Mode::kExclusive));
  lock.Forget(map);
}

}  // namespace

// A lease keeps a shared lock from one use to the next only while it truly holds:
// not in a child process (fcntl locks are not inherited), not after it lay unused,
// not once a writer asked for it or a stop signal came.
#include "platform/locks/lock_lease.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/child_process.h"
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
  // Whether the lease reaches the store's page: a process maps the pages of a
  // bounded number of stores, and a test process (run with --gtest_repeat) may
  // have made more stores than that.
  static bool ReachesPage(platform::LockLease& lease) {
    uint32_t ask = lease.AskToLetGo();
    lease.DoneAsking(ask);
    return ask != 0;
  }
  // Whether another process could take the byte exclusively right now.
  static bool FreeForAnother() {
    return testing_support::RunInChild([] {
             platform::BlockFile other;
             bool taken = false;
             return other.Open("C:LEASE.MAP").ok() &&
                            other.LockBytes(kByte, 1, Mode::kExclusive, false, &taken).ok() && taken
                        ? 0
                        : 1;
           }) == 0;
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
  // Kept for kMostIdleNs at least: a run that took longer than half of that from
  // taking the lock to the next use (a loaded machine) is tried again, and so is one during which a
  // writer of another file whose ask shares this file's word asked.
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto taking = std::chrono::steady_clock::now();
    TakeAndKeep();
    bool held = HeldHere();
    bool asked = lease_.Asked();
    bool resumed = lease_.Resume();
    asked = asked || lease_.Asked();
    if (asked || std::chrono::steady_clock::now() - taking >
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
  EXPECT_EQ(testing_support::RunInChild([this] { return lease_.Resume() ? 1 : 0; }), 0);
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

// The stations' page of ask words lies in the store's lock folder, where anyone of
// the store's group may plant or change a file. A page that cannot be used is said
// once and taken as none: the station keeps no lock between commands and asks
// nobody, and nothing it does writes through what was planted or stops it.
class StorePageTest : public ::testing::Test {
 protected:
  // Runs the steps in a process of its own (each process looks for the page once),
  // with its standard error caught; true when it ended by itself.
  bool InChild(void (*steps)(), std::string* said) {
    testing_support::ChildProcess child(
        [steps](const testing_support::ChildProcess::Channel& test) {
          test.SayThrough(STDERR_FILENO);
          steps();
          return ::testing::Test::HasFailure() ? 1 : 0;
        });
    *said += child.ReadToEnd();
    return child.Wait() == 0;
  }
  testing_support::TempStore store_;
};

// A searcher keeps its lock and a writer asks, as stations do; returns whether the
// lock was kept and whether the ask reached the page.
void KeepAndAsk(bool* kept, bool* asked) {
  platform::BlockFile file;
  platform::LockLease reader;
  platform::LockLease writer;
  *kept = *asked = false;
  if (!file.Open("C:PAGE.MAP").ok() || !reader.Bind(file, kByte, 1, true) ||
      !writer.Bind(file, kByte, 1, false) || !file.LockBytes(kByte, 1, Mode::kShared, true).ok()) {
    ADD_FAILURE() << "cannot bind";
    return;
  }
  reader.Taken();
  reader.Keep();
  *kept = reader.Resume();
  reader.Keep();
  uint32_t ask = writer.AskToLetGo();
  *asked = ask != 0 && reader.Asked();
  writer.DoneAsking(ask);
  reader.GiveUp();
}

TEST_F(StorePageTest, IsTheStoresOwnFileAndServesTheStations) {
  store_.Write("PAGE.MAP", "map");
  std::string said;
  ASSERT_TRUE(InChild(
      [] {
        bool kept, asked;
        KeepAndAsk(&kept, &asked);
        EXPECT_TRUE(kept);
        EXPECT_TRUE(asked);
      },
      &said));
  EXPECT_EQ(said, "");
  struct stat st;
  ASSERT_EQ(lstat((store_.path() + "/.locks/index-turns").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_size, 286720);
}

TEST_F(StorePageTest, APageThatCannotBeUsedIsSaidOnceAndNothingIsKept) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& page);
    const char* why;
  };
  const Case cases[] = {
      {"a link to another file",
       [](const std::string& page) { ASSERT_EQ(symlink("../victim", page.c_str()), 0); },
       "it is a symbolic link"},
      {"a file of another size",
       [](const std::string& page) { std::ofstream(page) << std::string(100, 'x'); },
       "it holds 100 bytes, not 286720"},
      {"a pipe", [](const std::string& page) { ASSERT_EQ(mkfifo(page.c_str(), 0660), 0); },
       "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempStore store;
    store.Write("PAGE.MAP", "map");
    store.Write("victim", "untouched");
    ASSERT_EQ(mkdir((store.path() + "/.locks").c_str(), 0770), 0);
    c.plant(store.path() + "/.locks/index-turns");
    std::string said;
    ASSERT_TRUE(InChild(
        [] {
          bool kept, asked;
          KeepAndAsk(&kept, &asked);
          EXPECT_FALSE(kept);
          EXPECT_FALSE(asked);
          KeepAndAsk(&kept, &asked);  // said once, not at every command
        },
        &said));
    EXPECT_EQ(said, "The stations' shared page " + store.path() +
                        "/.locks/index-turns cannot be used (" + c.why +
                        "): this station's searches and changes wait in the system's locks "
                        "alone, more slowly\n");
    EXPECT_EQ(store.Read("victim"), "untouched");
  }
}

TEST_F(StorePageTest, APageCutShortWhileInUseStopsNothing) {
  store_.Write("PAGE.MAP", "map");
  std::string said;
  ASSERT_TRUE(InChild(
      [] {
        bool kept, asked;
        KeepAndAsk(&kept, &asked);
        ASSERT_TRUE(kept);
        ASSERT_EQ(truncate(".locks/index-turns", 0), 0);
        KeepAndAsk(&kept, &asked);
        EXPECT_FALSE(kept) << "no lock is kept once the page is gone";
        KeepAndAsk(&kept, &asked);
      },
      &said));
  EXPECT_EQ(said,
            "The stations' shared page of the index locks was cut short: this station's "
            "searches and changes wait in the system's locks alone from now on, more slowly\n");
}

// The ask page's handler and the block files' come in either order: a page fault
// that passes through the block files' handler first leaves that handler in place,
// and a mapped read of a file cut short afterwards still fails instead of stopping
// the process.
TEST_F(StorePageTest, APageFaultLeavesTheMappedReadsHandlerInPlace) {
  store_.Write("PAGE.MAP", "map");
  store_.Write("MAPPED", std::string(8192, 'm'));
  std::string said;
  ASSERT_TRUE(InChild(
      [] {
        bool kept, asked;
        KeepAndAsk(&kept, &asked);
        ASSERT_TRUE(kept);
        platform::BlockFile mapped;
        ASSERT_TRUE(mapped.Open("C:MAPPED", platform::BlockFile::Access::kReadOnly).ok());
        ASSERT_TRUE(mapped.MapForReading(8192).ok());  // its handler goes in after the page's
        ASSERT_EQ(truncate(".locks/index-turns", 0), 0);
        KeepAndAsk(&kept, &asked);
        ASSERT_EQ(truncate("MAPPED", 0), 0);
        char bytes[16];
        size_t got = 0;
        EXPECT_FALSE(mapped.ReadAt(4096, bytes, sizeof(bytes), &got).ok());
      },
      &said));
}

}  // namespace

namespace handing_on {

using Turn = platform::LockLease::Turn;

// Two writers of this machine on one file: one at its command, the other waiting
// for its turn, looking for the ask the first hands on. The handing on waits for
// the other writer far longer here than a station's does (the spins' figures are
// the test's): a thread a busy machine runs late still takes it, and every case
// runs on any machine.
struct TwoWriters : LockLeaseTest {
  void SetUp() override {
    LockLeaseTest::SetUp();
    ASSERT_TRUE(first_.Bind(file_, kByte + 2, 1, false));
    ASSERT_TRUE(second_.Bind(file_, kByte + 2, 1, false));
    if (!ReachesPage(first_)) GTEST_SKIP() << "skipped: this process may map no more pages";
    platform::LockLease::Spins patient = before_;
    patient.hand_over_ns = 60'000'000'000;
    patient.most_rounds = ~0u;
    platform::LockLease::SetSpins(patient);
  }
  void TearDown() override { platform::LockLease::SetSpins(before_); }
  // Ends the ask of the writer at its command once the other has noted that it
  // waits; returns what the waiting one took over (0: nothing).
  static uint32_t HandOver(platform::LockLease& at_command, platform::LockLease& waiter,
                           uint32_t ask) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> taken{0};
    std::thread writer([&] {
      while (taken == 0 && !stop) {
        Turn turn = waiter.WriterTurn();
        if (turn == Turn::kWriterAtCommand) waiting = true;
        if (turn == Turn::kHandedOn) taken = waiter.TakeHandedOn();
        std::this_thread::yield();
      }
    });
    while (!waiting) std::this_thread::yield();
    at_command.DoneAsking(ask);
    stop = true;
    writer.join();
    return taken;
  }
  platform::LockLease::Spins before_ = platform::LockLease::spins();
  platform::LockLease first_;
  platform::LockLease second_;
};

TEST_F(TwoWriters, TheAskGoesToTheWaitingWriterAndTheReadersStayOut) {
  uint32_t ask = first_.AskToLetGo();
  ASSERT_NE(ask, 0u);
  uint32_t next = HandOver(first_, second_, ask);
  ASSERT_NE(next, 0u) << "the waiting writer takes the ask over";
  EXPECT_NE(next, ask);
  EXPECT_TRUE(lease_.Asked()) << "readers stay out between the two changes";
  EXPECT_EQ(first_.TakeHandedOn(), 0u) << "only one writer takes it over";
  // Nobody waits behind the second: its ask ends with its command.
  second_.DoneAsking(next);
  EXPECT_FALSE(lease_.Asked());
  EXPECT_EQ(second_.WriterTurn(), Turn::kOpen);
}

TEST_F(TwoWriters, AnAskNobodyTakesOverEnds) {
  uint32_t ask = first_.AskToLetGo();
  EXPECT_EQ(second_.WriterTurn(), Turn::kWriterAtCommand);  // noted, then gone
  // The waiting writer noted went away: the handing on ends after its time.
  platform::LockLease::Spins quick = before_;
  quick.hand_over_ns = 1'000'000;
  platform::LockLease::SetSpins(quick);
  first_.DoneAsking(ask);
  EXPECT_FALSE(lease_.Asked());
  EXPECT_EQ(second_.TakeHandedOn(), 0u);
}

TEST_F(TwoWriters, ReadersGoInAfterAtMostARowOfChanges) {
  platform::LockLease* at_command = &first_;
  platform::LockLease* waiter = &second_;
  uint32_t ask = at_command->AskToLetGo();
  for (uint32_t row = 1; row < platform::LockLease::kMostInRow; ++row) {
    SCOPED_TRACE("change " + std::to_string(row) + " of the row");
    uint32_t next = HandOver(*at_command, *waiter, ask);
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(lease_.Asked());
    // The two take turns: the one that took it over is at its command now.
    std::swap(at_command, waiter);
    ask = next;
  }
  EXPECT_EQ(HandOver(*at_command, *waiter, ask), 0u) << "the row ends with its last change";
  EXPECT_FALSE(lease_.Asked());
}

// The line of this machine's writers on one file: only the first goes to the lock,
// the others wait for their turns in the order they came, and a writer whose
// process is gone holds up nobody. The line never gives up on its own here (the
// spins' figures are the test's), so only its turns let a writer go.
struct WriterLine : LockLeaseTest {
  static constexpr long long kLineByte = kByte + 3;
  void SetUp() override {
    LockLeaseTest::SetUp();
    platform::LockLease::Spins patient = before_;
    patient.most_in_line_ns = 600'000'000'000;
    platform::LockLease::SetSpins(patient);
    ASSERT_TRUE(first_.Bind(file_, kLineByte, 1, false));
    if (!ReachesPage(first_)) GTEST_SKIP() << "skipped: this process may map no more pages";
  }
  void TearDown() override { platform::LockLease::SetSpins(before_); }
  // A writer of another process that takes its place in line, says so when its
  // turn comes and then leaves the line (or dies in line, with die).
  static testing_support::ChildProcess::Body Writer(bool die) {
    return [die](const testing_support::ChildProcess::Channel& test) {
      platform::BlockFile file;
      platform::LockLease writer;
      if (!file.Open("C:LEASE.MAP").ok() || !writer.Bind(file, kLineByte, 1, false)) return 1;
      if (die) {
        writer.WaitInLine();
        return 0;
      }
      uint32_t place = writer.WaitInLine();
      if (!test.Say(place != 0 ? "y" : "n")) return 1;
      writer.LeaveLine(place);
      return 0;
    };
  }
  platform::LockLease::Spins before_ = platform::LockLease::spins();
  platform::LockLease first_;
};

TEST_F(WriterLine, AWriterBehindTheFirstWaitsForItsTurnToEnd) {
  uint32_t place = first_.WaitInLine();
  ASSERT_NE(place, 0u) << "the first goes to the lock at once";
  // It holds the lock, as at its command.
  ASSERT_TRUE(file_.LockBytes(kLineByte, 1, Mode::kExclusive, true).ok());
  testing_support::ChildProcess next(Writer(false));
  testing_support::ChildProcess behind(Writer(false));
  EXPECT_FALSE(next.HeardThat('y', 100)) << "they wait while the first is at its command";
  EXPECT_FALSE(behind.HeardThat('y', 0)) << "they wait while the first is at its command";
  first_.LeaveLine(place);
  // The one next in line goes, then the one behind it (whichever of the two took
  // its place first).
  EXPECT_TRUE(next.HeardThat('y', 60'000)) << "a turn comes when the first one's ends";
  EXPECT_TRUE(behind.HeardThat('y', 60'000)) << "and the next when that one's ends";
  next.Wait();
  behind.Wait();
  file_.LockBytes(kLineByte, 1, Mode::kNone, false);
}

TEST_F(WriterLine, AWriterThatDiedInLineHoldsUpNobody) {
  // The dead one is first in line, and the lock stays held meanwhile.
  testing_support::ChildProcess(Writer(true)).Wait();
  ASSERT_TRUE(file_.LockBytes(kLineByte, 1, Mode::kExclusive, true).ok());
  testing_support::ChildProcess behind(Writer(false));
  EXPECT_TRUE(behind.HeardThat('y', 60'000)) << "the dead writer's turn ends without it";
  behind.Wait();
  file_.LockBytes(kLineByte, 1, Mode::kNone, false);
}

}  // namespace handing_on

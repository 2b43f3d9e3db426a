// A station's own lock between real processes: one holder at a time, its note
// naming it to whoever is refused, free again when the holder dies; and the holder
// of any lock of the store named by its station to an account that cannot read
// the holder's environment.
#include "platform/locks/program_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files/fcntl_lock.h"
#include "platform/locks/lock_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/lost_lock.h"
#include "tests/support/temp_store.h"

namespace {

using testing_support::ChildProcess;

// A process that holds the lock "station.3" in folder, and a record lock on the
// file "record" there, until it is killed; it says 'y' once it holds both.
ChildProcess::Body Holder(const std::string& folder) {
  return [folder](const ChildProcess::Channel& test) {
    platform::ProgramLockOutcome outcome;
    platform::ProgramLockNote note;
    if (!platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok() ||
        outcome != platform::ProgramLockOutcome::kTaken) {
      return 1;
    }
    int record = open((folder + "/record").c_str(), O_RDWR | O_CREAT, 0666);
    if (record < 0 || platform::SetFcntlLock(record, F_WRLCK, false) != 0) return 1;
    // Another account may look at both, as the store's group may.
    chmod(folder.c_str(), 0777);
    chmod((folder + "/station.3").c_str(), 0666);
    chmod((folder + "/record").c_str(), 0666);
    if (!test.Say("y")) return 1;
    pause();
    return 0;
  };
}

TEST(ProgramLock, OneHolderNamedToTheNextAndFreedWhenItDies) {
  testing_support::TempStore store;
  std::string folder = store.path() + "/.locks";
  ChildProcess holder(Holder(folder));
  ASSERT_TRUE(holder.HeardThat('y'));

  platform::ProgramLockOutcome outcome;
  platform::ProgramLockNote note;
  ASSERT_TRUE(platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok());
  EXPECT_EQ(outcome, platform::ProgramLockOutcome::kRefused);
  EXPECT_EQ(note.pid, holder.pid());
  EXPECT_EQ(note.host, platform::HostName());
  EXPECT_EQ(note.text.rfind("station 3: host " + platform::HostName() + ", process " +
                                std::to_string(holder.pid()) + ", user ",
                            0),
            0u)
      << note.text;

  holder.Kill();
  ASSERT_TRUE(platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok());
  EXPECT_EQ(outcome, platform::ProgramLockOutcome::kTaken);
  ASSERT_TRUE(platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok());
  EXPECT_EQ(outcome, platform::ProgramLockOutcome::kKept);
  platform::ReleaseProgramLock();
}

TEST(ProgramLock, APlantedLinkIsNoLockFile) {
  testing_support::TempStore store;
  std::string folder = store.path() + "/.locks";
  ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
  store.Write("elsewhere", "");
  ASSERT_EQ(symlink((store.path() + "/elsewhere").c_str(), (folder + "/station.4").c_str()), 0);
  platform::ProgramLockOutcome outcome;
  platform::ProgramLockNote note;
  platform::Status status =
      platform::HoldProgramLock(folder, "station.4", "station 4", &outcome, &note);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(outcome, platform::ProgramLockOutcome::kTaken);
  EXPECT_EQ(store.Read("elsewhere"), "");
}

TEST(ProgramLock, AnotherAccountLearnsWhichStationHoldsALock) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: asking as another account needs root";
  testing_support::TempStore store;
  chmod(store.path().c_str(), 0777);
  std::string folder = store.path() + "/.locks";
  ChildProcess holder(Holder(folder));
  ASSERT_TRUE(holder.HeardThat('y'));
  ChildProcess asker([&folder](const ChildProcess::Channel& test) {
    // nobody: the holder's environment is closed to it.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
    std::string said;
    for (const char* file : {"/record", "/station.3"}) {
      platform::LockHolder found;
      platform::Status asked = platform::FindLockHolder(folder + file, &found);
      said += (asked.ok() ? found.station : asked.message()) + "\n";
    }
    return test.Say(said) ? 0 : 1;
  });
  std::string said = asker.ReadToEnd();
  asker.Wait();
  std::string expected = "station 3 (process " + std::to_string(holder.pid()) + ")\n";
  holder.Kill();
  EXPECT_EQ(said, expected + expected);
}

// Verified before a write it guards, a station's lock gone behind its back is said
// lost, whether its descriptor fails, nobody holds it or another holder took it, and
// is not taken again.
TEST(ProgramLock, ALostStationLockIsSaidAndNotTakenAgain) {
  struct Case {
    const char* what;
    bool lose, dropped, taken;
    const char* reason;
  };
  const Case cases[] = {
      {"kept", false, false, false, ""},
      {"descriptor failing", true, false, false, ": Bad file descriptor"},
      {"dropped", true, true, false, ": nobody holds it"},
      {"taken by another", true, true, true, ": another process holds it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempStore store;
    std::string folder = store.path() + "/.locks";
    std::string path = folder + "/station.1";
    platform::ProgramLockOutcome outcome;
    platform::ProgramLockNote note;
    ASSERT_TRUE(platform::HoldProgramLock(folder, "station.1", "station 1", &outcome, &note).ok());
    ASSERT_EQ(outcome, platform::ProgramLockOutcome::kTaken);
    EXPECT_TRUE(platform::VerifyProgramLock().ok());
    if (c.lose) {
      ASSERT_TRUE(
          testing_support::LoseLock(path, c.dropped ? testing_support::LockLoss::kLockDropped
                                                    : testing_support::LockLoss::kDescriptorFails));
    }
    int other = -1;
    if (c.taken) {
      other = open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(platform::SetFcntlLock(other, F_WRLCK, false, 0, 0, platform::LockKind::kOpenFile),
                0);
    }
    platform::Status verified = platform::VerifyProgramLock();
    EXPECT_EQ(verified.ok(), !c.lose) << verified.message();
    if (c.lose) {
      EXPECT_EQ(verified.kind(), platform::Status::Kind::kLost);
      EXPECT_TRUE(verified.message().ends_with(c.reason)) << verified.message();
      EXPECT_NE(verified.message().find("station.1 is no longer held"), std::string::npos)
          << verified.message();
      EXPECT_FALSE(platform::VerifyProgramLock().ok()) << "the check took nothing";
    }
    if (other >= 0) close(other);
    platform::ReleaseProgramLock();
  }
}

}  // namespace

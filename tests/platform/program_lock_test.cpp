// A station's own lock between real processes: one holder at a time, its note
// naming it to whoever is refused, free again when the holder dies; and the holder
// of any lock of the store named by its station to an account that cannot read
// the holder's environment.
#include "platform/program_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/fcntl_lock.h"
#include "platform/lock_holder.h"
#include "tests/support/lost_lock.h"
#include "tests/support/temp_store.h"

namespace {

// A process that holds the lock "station.3" in folder, and a record lock on the
// file "record" there, until it is killed. Returns its process id once it holds both.
pid_t StartHolder(const std::string& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    platform::ProgramLockOutcome outcome;
    platform::ProgramLockNote note;
    if (!platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok() ||
        outcome != platform::ProgramLockOutcome::kTaken) {
      _exit(1);
    }
    int record = open((folder + "/record").c_str(), O_RDWR | O_CREAT, 0666);
    if (record < 0 || platform::SetFcntlLock(record, F_WRLCK, false) != 0) _exit(1);
    // Another account may look at both, as the store's group may.
    chmod(folder.c_str(), 0777);
    chmod((folder + "/station.3").c_str(), 0666);
    chmod((folder + "/record").c_str(), 0666);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return held ? pid : -1;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(ProgramLock, OneHolderNamedToTheNextAndFreedWhenItDies) {
  testing_support::TempStore store;
  std::string folder = store.path() + "/.locks";
  pid_t holder = StartHolder(folder);
  ASSERT_GT(holder, 0);

  platform::ProgramLockOutcome outcome;
  platform::ProgramLockNote note;
  ASSERT_TRUE(platform::HoldProgramLock(folder, "station.3", "station 3", &outcome, &note).ok());
  EXPECT_EQ(outcome, platform::ProgramLockOutcome::kRefused);
  EXPECT_EQ(note.pid, holder);
  EXPECT_EQ(note.host, platform::HostName());
  EXPECT_EQ(note.text.rfind("station 3: host " + platform::HostName() + ", process " +
                                std::to_string(holder) + ", user ",
                            0),
            0u)
      << note.text;

  Stop(holder);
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
  pid_t holder = StartHolder(folder);
  ASSERT_GT(holder, 0);
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  pid_t asker = fork();
  if (asker == 0) {
    close(answer[0]);
    // nobody: the holder's environment is closed to it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    std::string said;
    for (const char* file : {"/record", "/station.3"}) {
      platform::LockHolder found;
      platform::Status asked = platform::FindLockHolder(folder + file, &found);
      said += (asked.ok() ? found.station : asked.message()) + "\n";
    }
    if (write(answer[1], said.data(), said.size()) < 0) _exit(1);
    _exit(0);
  }
  close(answer[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(answer[0], buffer, sizeof(buffer))) > 0;) said.append(buffer, n);
  close(answer[0]);
  waitpid(asker, nullptr, 0);
  Stop(holder);
  std::string expected = "station 3 (process " + std::to_string(holder) + ")\n";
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

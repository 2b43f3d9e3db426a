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

}  // namespace

#include "services/network.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/program/program.h"
#include "platform/terminal/headless.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_store.h"

namespace {

// Whether the lock layer granted every logged record.
bool Granted(services::LockWait wait) {
  bool granted = false;
  // Both are needed: the status tells whether the locks could be asked for, the flag whether they
  // were obtained.
  return services::LockLoggedSet(wait, &granted).ok() && granted;
}

TEST(MakeFcbName, PadsAndCutsNameAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The result is 14 characters: drive, colon, eight for the name, a dot and three for the
  // extension, in upper case. A missing drive becomes C, outer blanks are dropped, and longer
  // parts are cut rather than refused.
  for (Case c : {Case{"cust.mas", "C:CUST    .MAS"}, Case{"d:cust.mas", "D:CUST    .MAS"},
                 Case{"C:LONGFILENAME.DATA", "C:LONGFILE.DAT"}, Case{"C:NOEXT", "C:NOEXT   .   "},
                 Case{"  TCall.12 ", "C:TCALL   .12 "}}) {
    std::string path = c.path;
    services::MakeFcbName(path);
    EXPECT_EQ(path, c.name) << c.path;
  }
}

TEST(MakeFcbName, UnusableNamesEndTheProgramWithTheirMessage) {
  struct Case {
    const char* path;
    const char* message;
  };
  for (Case c : {Case{"x", "Bad Length FCB Passed In >x"},
                 Case{"C: .DAT", "Illegal FCB Passed In >C:    "}}) {
    platform::HeadlessDisplay display;
    platform::ProgramOutcome outcome = platform::RunHeadless([&] {
      std::string path = c.path;
      services::MakeFcbName(path);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(testing_support::ScreenRow(1).rfind(c.message, 0), 0u)
        << testing_support::ScreenRow(1);
  }
}

TEST(FileControlBlock, DriveNumberNameAndBlanksForUnderscores) {
  std::string block = services::FileControlBlock("88_03_14.PCT");
  // One drive byte, eleven for name and extension without the dot, and 26 zero bytes make 38.
  // Drives count from A as 1, so the default C is 3.
  ASSERT_EQ(block.size(), 38u);
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(block.substr(1, 11), "88 03 14PCT");
  EXPECT_EQ(block.substr(12), std::string(26, '\0'));
}

TEST(LogicalRecordName, RecordNumberLowByteFirst) {
  struct Case {
    int record;
    const char* digits;
  };
  // The record number is four hex digits with the low byte first: 258 is 0102 in hex and becomes
  // "0201".
  for (Case c : {Case{0, "0000"}, Case{1, "0100"}, Case{256, "0001"}, Case{258, "0201"}}) {
    std::string name = services::LogicalRecordName("d:cust.mas", c.record);
    ASSERT_EQ(name.size(), 17u);
    // The literal is split because D and C are hex digits and would otherwise be read as part of
    // the \x10 escape.
    EXPECT_EQ(name.substr(0, 13),
              "\x10"
              "DCUST    MAS");
    EXPECT_EQ(name.substr(13), c.digits);
  }
}

TEST(GetStationNumber, TwoHexDigitsOfTheConnection) {
  struct Case {
    const char* setting;
    const char* text;
  };
  // The setting is decimal and the result hex, so "12" gives "0C". No setting gives "00".
  for (Case c : {Case{"12", "0C"}, Case{"9", "09"}, Case{"255", "FF"}, Case{nullptr, "00"}}) {
    if (c.setting) {
      setenv("ZEB_STATION", c.setting, 1);
    } else {
      unsetenv("ZEB_STATION");
    }
    EXPECT_EQ(services::GetStationNumber(), c.text);
  }
  unsetenv("ZEB_STATION");
}

TEST(NetworkWithoutStation, EveryOperationSucceeds) {
  unsetenv("ZEB_STATION");
  services::LogRecord("C:X.DAT", 1);
  EXPECT_TRUE(Granted(services::LockWait::kAllOrNone));
  services::TakeFileOutOfLog("C:X.DAT");
  services::ClearLoggedSet();
}

// A second station in its own process: tries to lock record 1 of the file without
// waiting and reports 0 (granted) or 1 (refused) through its exit status.
int OtherStationTries(const std::string& path) {
  return testing_support::RunInChild([&path] {
    setenv("ZEB_STATION", "2", 1);
    services::ClearLoggedSet();  // the log of the process it was forked from
    services::LogRecord(path, 1);
    return Granted(services::LockWait::kAllOrNone) ? 0 : 1;
  });
}

TEST(RecordLocks, SecondStationIsRefusedUntilTheFirstClearsOrDies) {
  testing_support::TempStore store;
  testing_support::ScopedEnv station("ZEB_STATION", "1");
  services::LogRecord("C:ZBRETL.CTL", 1);
  ASSERT_TRUE(Granted(services::LockWait::kAllOrNone));
  EXPECT_EQ(OtherStationTries("C:ZbRetl.Ctl"), 1) << "held by station 1";
  EXPECT_EQ(OtherStationTries("C:ZbRetl.Ctl"), 1);
  services::ClearLoggedSet();
  EXPECT_EQ(OtherStationTries("C:ZbRetl.Ctl"), 0) << "cleared by station 1";

  // A station that dies holding the lock loses it.
  testing_support::ChildProcess holder([](const testing_support::ChildProcess::Channel& test) {
    services::LogRecord("C:ZbRetl.Ctl", 1);
    Granted(services::LockWait::kUntilGranted);
    if (!test.Say("y")) return 2;
    pause();
    return 0;
  });
  ASSERT_TRUE(holder.HeardThat('y'));
  EXPECT_EQ(OtherStationTries("C:ZbRetl.Ctl"), 1) << "held by the other process";
  holder.Kill();
  EXPECT_EQ(OtherStationTries("C:ZbRetl.Ctl"), 0) << "the holder died";
}

TEST(RecordLocks, WaitingLockIsGrantedWhenReleased) {
  testing_support::TempStore store;
  testing_support::ScopedEnv station("ZEB_STATION", "1");
  services::LogRecord("C:DEPT.DAT", 0);
  ASSERT_TRUE(Granted(services::LockWait::kUntilGranted));
  testing_support::ChildProcess waiter([](const testing_support::ChildProcess::Channel&) {
    services::LogRecord("C:DEPT.DAT", 0);
    return Granted(services::LockWait::kUntilGranted) ? 0 : 1;
  });
  usleep(100 * 1000);
  EXPECT_TRUE(waiter.Running()) << "the waiter is still waiting";
  services::ClearRecord("C:DEPT.DAT", 0);
  EXPECT_EQ(waiter.Wait(), 0);
}

TEST(RecordLocks, ALockThatCannotBeAskedForFailsNamingTheFileAndHoldsNothing) {
  testing_support::TempStore other_drive;
  testing_support::TempStore store;  // the current directory, drive C
  testing_support::ScopedEnv station("ZEB_STATION", "1");
  testing_support::ScopedEnv drive_d("ZEB_DRIVE_D", other_drive.path());
  // A file where the lock folder of drive C belongs: no lock can be made there.
  store.Write(".locks", "");
  for (services::LockWait wait :
       {services::LockWait::kAllOrNone, services::LockWait::kUntilGranted}) {
    services::LogRecord("D:ZbDept.Dat", 1);
    services::LogRecord("C:ZbArct.Ctl", 1);
    bool granted = true;
    platform::Status status = services::LockLoggedSet(wait, &granted);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(granted);
    EXPECT_EQ(status.message(),
              "Cannot lock ZbArct.Ctl: the lock file " + store.path() +
                  "/.locks/CZBARCT__CTL0100.lck cannot be opened: Not a directory");
    EXPECT_EQ(OtherStationTries("D:ZbDept.Dat"), 0) << "the lock that could be had is not held";
    services::ClearLoggedSet();
  }
}

}  // namespace

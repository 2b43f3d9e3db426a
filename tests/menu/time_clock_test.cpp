// The time clock: whether it is installed, today's punch file, the start-up check
// of the sign-on screen and the Period list's first item.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/settings/clock.h"
#include "platform/video/video.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/screen_text.h"

namespace menu_testing {
namespace {

using testing_support::ScreenAt;

const std::string kSignOn = "\r";
// Two names, each filled with blanks to 8 characters, 16 in all. The tail is compared exactly, so
// the blanks at the end count.
const char kCheckTail[] = "QTMTEST E$ZEB   ";
const char kTodaysPunchFile[] = "26_03_14.PCT";  // the fixture's date

// The tm fields count years from 1900 and months from 0, so March 1988 goes in as 88 and 2. mktime
// reads them as local standard time; at 7 in the morning an hour's shift for summer time still
// leaves the same day.
void FixDate(int year, int month, int day) {
  std::tm moment = {};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = 7;
  platform::FixClock(std::mktime(&moment));
}

class TimeClockTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    Install("QTMZEB");
  }

  // After the sign-on screen: true when the menu sent the user to the time clock.
  bool StartUpCheckRuns() {
    // A request left by an earlier run would skip the sign-on screen, and with it the check this
    // method looks for.
    Remove(kChainFile);
    MenuRun run = RunMenu(kSignOn);
    if (!run.Started("QTMZEB")) {
      EXPECT_TRUE(run.waiting);
      ExpectListOpen(1, 1);
      EXPECT_FALSE(store_.Exists(kChainFile));
      return false;
    }
    EXPECT_EQ(run.outcome.command_tail, kCheckTail);
    // The check is not an item of a list, yet it leaves a request for list 1, item 1, so that the
    // menu opens on Daily when the time clock ends.
    EXPECT_EQ(store_.Read(kChainFile), ChainRecord(1, 1));
    EXPECT_EQ(platform::Video().cursor_row, 23);
    EXPECT_EQ(platform::Video().cursor_col, 1);
    return true;
  }

  // The first item of the Period list, with today's punch file there so that the
  // sign-on screen leads to the menu.
  std::string PeriodItemOne() {
    Remove(kChainFile);
    // An empty file is enough: that it is there counts, not what it holds.
    store_.Write(kTodaysPunchFile, "");
    EXPECT_TRUE(RunMenu(kSignOn + Times(4, kRight)).waiting);
    // Taken away again so that a StartUpCheckRuns after this call does not find the day already
    // punched.
    Remove(kTodaysPunchFile);
    return ScreenAt(3, 47, 18);
  }
};

TEST_F(TimeClockTest, InstalledUnlessBothProgramFilesAreMissingOrEmpty) {
  struct Case {
    long long clock_size;  // QTMCLCK.EXE, -1: missing
    long long qtm_size;    // QTM.EXE
    bool installed;
  };
  const Case cases[] = {
      {-1, -1, false}, {0, -1, false}, {-1, 0, false}, {0, 0, false},
      {5, -1, true},   {-1, 5, true},  {0, 5, true},   {5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("QTMCLCK.EXE " + std::to_string(c.clock_size) + ", QTM.EXE " +
                 std::to_string(c.qtm_size));
    Uninstall("QTMCLCK.EXE");
    Uninstall("QTM.EXE");
    if (c.clock_size >= 0) InstallSized("QTMCLCK.EXE", c.clock_size);
    if (c.qtm_size >= 0) InstallSized("QTM.EXE", c.qtm_size);
    EXPECT_EQ(PeriodItemOne(), c.installed ? "1  Time Clock     " : "1  -Reserved-     ");
    EXPECT_EQ(StartUpCheckRuns(), c.installed);
  }
  // The files are found whatever the case of their names.
  Uninstall("QTMCLCK.EXE");
  Uninstall("QTM.EXE");
  InstallSized("qtm.exe", 5);
  EXPECT_TRUE(StartUpCheckRuns());
  // The store is no program directory: time clock files put there (by anyone of
  // the group) count for nothing, and the script beside them never runs.
  Uninstall("qtm.exe");
  WriteSized("QTMCLCK.EXE", 5);
  WriteSized("QTM.EXE", 5);
  store_.Write("QTMZEB", "#!/bin/sh\ntouch planted-ran\n");
  Uninstall("QTMZEB");
  EXPECT_EQ(PeriodItemOne(), "1  -Reserved-     ");
  EXPECT_FALSE(StartUpCheckRuns());
}

TEST_F(TimeClockTest, TodaysPunchFileIsNamedYearMonthDay) {
  InstallSized("QTM.EXE", 5);
  struct Case {
    int year, month, day;
    const char* punch_file;
    bool punched;
  };
  const Case cases[] = {
      {1988, 3, 14, "88_03_14.PCT", true},  {1990, 1, 5, "90_01_05.PCT", true},
      {2026, 3, 14, "26_03_14.PCT", true},  {2026, 3, 14, "26_03_14.pct", true},
      {1990, 1, 5, "90_05_01.PCT", false},  {1990, 1, 5, "05_01_90.PCT", false},
      {2026, 3, 14, "26_03_13.PCT", false}, {2026, 12, 31, "26_12_31.PCT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.punch_file);
    FixDate(c.year, c.month, c.day);
    store_.Write(c.punch_file, "");
    EXPECT_EQ(StartUpCheckRuns(), !c.punched);
    Remove(c.punch_file);
  }
}

TEST_F(TimeClockTest, BackFromTheStartUpCheckTheMenuSkipsTheSignOnScreen) {
  InstallSized("QTM.EXE", 5);
  ASSERT_TRUE(StartUpCheckRuns());
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_FALSE(SignOnShown());
  ExpectListOpen(1, 1);
}

TEST_F(TimeClockTest, StartUpCheckWithTheTimeClockProgramMissingGoesOnToTheMenu) {
  InstallSized("QTM.EXE", 5);
  Uninstall("QTMZEB");
  EXPECT_TRUE(RunMenu(kSignOn).waiting);
  EXPECT_TRUE(OnScreen("Program QTMZEB Is Not Installed On This System"));
  Remove(kChainFile);
  EXPECT_TRUE(RunMenu(kSignOn + "\x1b").waiting);
  ExpectListOpen(1, 1);
}

TEST_F(TimeClockTest, ReservedPeriodItemStartsNothing) {
  // Neither QTM.EXE nor QTMCLCK.EXE is written in this test. That makes the item reserved and also
  // keeps the start-up check from running, so the keys after the Enter reach the menu.
  const std::string period = kSignOn + Times(4, kRight);
  for (const std::string& choose : {std::string("1"), std::string("\r")}) {
    SCOPED_TRACE(testing::PrintToString(choose));
    EXPECT_TRUE(RunMenu(period + choose).waiting);
    ExpectListOpen(5, 1);
    EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"))
        << "no password is asked for it";
    EXPECT_FALSE(store_.Exists(kChainFile));
  }
  // The refused 1 leaves the list in working order: the 2 after it is taken as a choice and the
  // password goes to that item. Small letters are accepted in the password.
  EXPECT_TRUE(RunMenu(period + "1" + "2" + "manager\r").Started("E$P52"));
}

TEST_F(TimeClockTest, TimeClockItemAsksTheComptrollerAndStartsTheTimeClock) {
  InstallSized("QTMCLCK.EXE", 5);
  store_.Write(kTodaysPunchFile, "");
  const std::string period = kSignOn + Times(4, kRight);
  EXPECT_TRUE(RunMenu(period + "1").waiting);
  EXPECT_TRUE(StatusIs("Comptroller Password:"));
  MenuRun run = RunMenu(period + "1" + "owner\r");
  EXPECT_TRUE(run.Started("QTMZEB"));
  EXPECT_EQ(run.outcome.command_tail, "QTM     E$ZEB   ");
  EXPECT_EQ(store_.Read(kChainFile), ChainRecord(5, 1));
}

}  // namespace
}  // namespace menu_testing

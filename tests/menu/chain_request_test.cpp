// The chain request the menu writes for every item, read back as the other
// programs read it, and the menu reopening from it without the sign-on screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "controls/control_settings.h"
#include "data/store_format.h"
#include "platform/locks/program_lock.h"
#include "startup/chaining.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/lost_lock.h"
#include "tests/support/screen_text.h"
#include "tests/support/small_mount.h"

namespace menu_testing {
namespace {

const std::string kSignOn = "\r";

TEST_F(MenuTest, EveryItemWritesItsColumnAndItemAndStartsItsProgram) {
  store_.Write(data::store::kAccessFile, AccessTableBytes({}));  // no passwords asked
  // A time clock that is installed and has been punched today (the fixed clock's
  // date), so that the sign-on screen does not send the user to it.
  InstallSized("QTM.EXE", 10);
  store_.Write("26_03_14.PCT", "");
  for (int column = 1; column <= 6; ++column) {
    const ListShape& list = kMenu[column];
    for (int item = 1; item <= static_cast<int>(list.items.size()); ++item) {
      SCOPED_TRACE("column " + std::to_string(column) + " item " + std::to_string(item));
      Remove(kChainFile);
      MenuRun run = RunMenu(kSignOn + Times(column - 1, kRight) + Times(item - 1, kDown) + "\r");
      EXPECT_TRUE(run.Started(list.programs[item - 1])) << run.outcome.next_program;
      bool time_clock = column == 5 && item == 1;
      EXPECT_EQ(run.outcome.command_tail, time_clock ? "QTM     E$ZEB   " : "");

      std::string written = store_.Read(kChainFile);
      ASSERT_EQ(written.size(), 32u);
      std::string text = " " + std::to_string(column) + "  " + std::to_string(item) + " \r\n";
      EXPECT_EQ(written.substr(0, 8), text);
      for (int length : {32, 128}) {
        int read_column = 0, read_item = 0;
        EXPECT_TRUE(startup::ReadChainRequest(1, read_column, read_item, length));
        EXPECT_EQ(read_column, column) << length;
        EXPECT_EQ(read_item, item) << length;
      }
      EXPECT_EQ(store_.Read(kChainFile), written) << "reading leaves the file as it was";
    }
  }
}

TEST_F(MenuTest, ChainRequestFileIsNamedByTheStation) {
  store_.Write(data::store::kAccessFile, AccessTableBytes({}));
  struct Case {
    const char* station;
    const char* file;
    int column;
  };
  for (const Case& c : {Case{"7", "TCall.7", 4}, Case{"12", "TCall.12", 6}}) {
    SCOPED_TRACE(c.station);
    setenv("ZEB_STATION", c.station, 1);
    EXPECT_TRUE(
        RunMenu(kSignOn + Times(c.column - 1, kRight) + "3").Started(kMenu[c.column].programs[2]));
    EXPECT_EQ(store_.Read(c.file).substr(0, 8), " " + std::to_string(c.column) + "  3 \r\n");
  }
  // Each station has its own: both requests are there, neither changed the other.
  EXPECT_EQ(store_.Read("TCall.7").substr(0, 8), " 4  3 \r\n");
  EXPECT_FALSE(store_.Exists(kChainFile));
}

TEST_F(MenuTest, ChainRequestReopensTheStoredListAndItem) {
  struct Case {
    int column;
    int item;
  };
  for (Case c : {Case{2, 3}, Case{1, 3}, Case{4, 5}, Case{5, 4}, Case{6, 1}, Case{6, 6}}) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " item " + std::to_string(c.item));
    store_.Write(kChainFile, ChainRecord(c.column, c.item));
    EXPECT_TRUE(RunMenu("").waiting);
    EXPECT_FALSE(SignOnShown());
    ExpectListOpen(c.column, c.item);
  }
}

TEST_F(MenuTest, ChainRequestOutsideTheMenuIsBroughtBackIntoIt) {
  struct Case {
    const char* record;
    int column;  // list open afterwards
    int item;
  };
  const Case cases[] = {
      {" 2  9 \r\n", 2, 1}, {" 3 -1 \r\n", 3, 1}, {" 2  0 \r\n", 2, 1},
      {" 0  2 \r\n", 1, 2}, {" 8  2 \r\n", 7, 1}, {" 2  99999 \r\n", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.record));
    store_.Write(kChainFile, c.record);
    EXPECT_TRUE(RunMenu("").waiting);
    ExpectListOpen(c.column, c.item);
    if (c.column == 7) continue;
    // Enter starts the highlighted item's program (with the manager password where
    // it is asked).
    MenuRun run = RunMenu("\rMANAGER\r");
    EXPECT_TRUE(run.Started(kMenu[c.column].programs[c.item - 1])) << run.outcome.next_program;
  }
}

TEST_F(MenuTest, EmptyOrUnreadableChainRequestShowsTheSignOnScreen) {
  for (const char* content : {"", "xx\r\n", "  \r\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    store_.Write(kChainFile, content);
    EXPECT_TRUE(RunMenu("").waiting);
    EXPECT_TRUE(SignOnShown());
    EXPECT_TRUE(RunMenu(kSignOn).waiting);
    ExpectListOpen(1, 1);
  }
}

TEST_F(MenuTest, RoundTripThroughControlSettingsComesBackToRetailControl) {
  MenuRun run = RunMenu(kSignOn + kRight + kDown + kDown + "\r" + "manager\r");
  ASSERT_TRUE(run.Started("E$CTL2"));
  EXPECT_EQ(store_.Read(kChainFile).substr(0, 8), " 2  3 \r\n");

  run = RunProgram(controls::RunControlSettings, "\x1b");  // Esc leaves the list of stations
  EXPECT_TRUE(run.Started("E$ZEB"));
  EXPECT_TRUE(store_.Exists(kChainFile));

  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_FALSE(SignOnShown());
  ExpectListOpen(2, 3);
  EXPECT_EQ(testing_support::AttrAt(5, 14), 0x70);
}

TEST_F(MenuTest, ChainRequestSkipsTheCapacityCheckAndTheTimeClock) {
  InstallSized("QTM.EXE", 10);  // installed, nobody punched in today
  Install("QTMZEB");
  SetFileTableEntry(2, "\"Pick Up File\",C,C,10,64,ZbPick.Dat,0");
  WriteSized("ZbPick.Dat", 640);  // completely full

  // Without a chain request the sign-on screen reports the full file.
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_TRUE(OnScreen(" PROBLEM: Pick Up File IS COMPLETELY FULL "));
  int bells = backend_->bells();
  EXPECT_GE(bells, 1);

  store_.Write(kChainFile, ChainRecord(3, 2));
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_FALSE(OnScreen("PROBLEM"));
  EXPECT_EQ(backend_->bells(), 0);
  ExpectListOpen(3, 2);
  EXPECT_TRUE(RunMenu("2" + std::string("MANAGER\r")).Started("E$P32"));
}

// Where the chain request cannot be written (a full disk, read-only media) the menu
// says why and starts nothing, since the program would not know what was chosen:
// after Esc the same list is open again and the station goes on working. The same
// for the time clock the sign-on screen sends the user to.
TEST_F(MenuTest, ChainRequestThatCannotBeWrittenIsNamedAndTheStationStaysInTheMenu) {
  struct Case {
    const char* what;
    bool read_only;
    const char* notice;
  };
  const Case cases[] = {
      {"full disk", false, "Cannot write TCall.1: No space left on device"},
      {"read-only media", true, "Cannot open TCall.1: Read-only file system"},
  };
  store_.Write(data::store::kAccessFile, AccessTableBytes({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::SmallMount disk;
    std::string why;
    if (!disk.Mount(1024, &why))
      GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
    InstallSized("QTM.EXE", 10);  // installed, nobody punched in today
    disk.CopyFrom(store_.path());
    ASSERT_EQ(chdir(disk.path().c_str()), 0);
    if (c.read_only) {
      ASSERT_TRUE(disk.MakeReadOnly(&why)) << why;
    } else {
      disk.Fill();
    }
    // The sign-on screen would start the time clock.
    EXPECT_TRUE(RunMenu(kSignOn).waiting);
    EXPECT_TRUE(OnScreen(c.notice));
    EXPECT_TRUE(RunMenu(kSignOn + "\x1b").waiting);
    ExpectListOpen(1, 1);

    // File, Price List.
    const std::string choose = kSignOn + "\x1b" + kRight + "2";
    EXPECT_TRUE(RunMenu(choose).waiting);
    EXPECT_TRUE(OnScreen(c.notice));
    EXPECT_TRUE(RunMenu(choose + "\x1b").waiting);
    ExpectListOpen(2, 2);
    EXPECT_FALSE(OnScreen(c.notice));
    EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"));
    ASSERT_EQ(chdir(store_.path().c_str()), 0);
    Uninstall("QTM.EXE");
  }
}

// The station's lock lost with the file server (another terminal may have started
// as this station since): the chain request is not written, the menu says why and
// what to do, and starts nothing.
TEST_F(MenuTest, AStationLockLostWithTheFileServerWritesNoChainRequest) {
  store_.Write(data::store::kAccessFile, AccessTableBytes({}));
  Remove(kChainFile);
  const std::string choose = kSignOn + "\x1b" + kRight + "2";
  ASSERT_TRUE(RunMenu(kSignOn).waiting);
  ASSERT_TRUE(platform::HoldsProgramLock());
  ASSERT_TRUE(testing_support::LoseLock(store_.path() + "/.locks/station.1",
                                        testing_support::LockLoss::kLockDropped));
  EXPECT_TRUE(RunMenu(choose).waiting);
  EXPECT_EQ(testing_support::ScreenLines(22, 24, 1),
            "The connection to the file server was lost, and with it the lock of station 1: "
            "another terminal may have started as this station. Leave every program of this "
            "station and start it again.");
  EXPECT_FALSE(store_.Exists(kChainFile));
  platform::ReleaseProgramLock();
}

}  // namespace
}  // namespace menu_testing

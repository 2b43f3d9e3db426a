/*
 * Runs the whole start-up against a temporary demo store and looks at what it leaves: the filled
 * program state, or a status of 1 with a message on the screen. Each test bends one input first,
 * such as the clock, a ZEB_ setting or one configuration file, and then calls Start. The state is
 * kept between the starts of a test, while the screen is replaced wherever an earlier message
 * could be mistaken for a new one. Loops over cases put the store and the settings back where a
 * later case would be misled.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "data/store_format.h"
#include "platform/files/restore_journal.h"
#include "platform/program/program.h"
#include "platform/settings/clock.h"
#include "platform/terminal/headless.h"
#include "services/station_settings.h"
#include "startup/file_table.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_store.h"
#include "tools/setup/store_setup.h"

namespace {

using testing_support::ScreenAt;
using testing_support::ScreenRow;

// Local time at ten in the morning. tm counts years from 1900 and months from 0, so 2026, 12, 22
// is stored as 126, 11, 22. tm_isdst stays 0, and a shift of an hour for summer time cannot change
// the date at that hour.
std::time_t Moment(int year, int month, int day) {
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 10;
  return std::mktime(&t);
}

// A store made as zeb-setup makes it, with this test as its current directory.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEB_STATION", "1", 1);
    tools::setup::StoreOptions options;
    options.demo = true;
    options.stations = 8;
    ASSERT_TRUE(tools::setup::CreateStore(store_.path(), options).ok());
    // Without a fixed clock the expected date text would change from day to day.
    platform::FixClock(Moment(2026, 12, 22));
  }
  // The environment and the fixed clock belong to the process and would reach the next test. gtest
  // calls this after a failed SetUp or test body too.
  void TearDown() override {
    unsetenv("ZEB_STATION");
    platform::FixClock(std::nullopt);
  }

  platform::ProgramOutcome Start() {
    return platform::RunHeadless([this] { startup::RunStartup(state_); });
  }

  // Starts on a fresh headless screen: the start goes through when refusal is null,
  // and otherwise ends with status 1 and that message, shown on the screen.
  void ExpectStart(const char* refusal) {
    platform::InstallHeadless();
    platform::ProgramOutcome outcome = Start();
    if (refusal == nullptr) {
      EXPECT_EQ(outcome.status, 0) << outcome.message;
      return;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, refusal);
    // Compares one row only, from column 10 on, so a refusal given here must fit without being
    // wrapped. The drive setting test compares longer ones row by row.
    EXPECT_EQ(ScreenAt(10, 10, std::string(refusal).size()), refusal);
  }

  // Station file record n with the given line.
  void SetStationRecord(int record, const std::string& line) {
    // Records have a fixed length and no gaps: record n starts at (n - 1) times the length, and
    // the line end lies inside the padded record. A line that is too long is cut, and a record
    // starting beyond the end of the file makes replace throw out_of_range.
    std::string bytes = store_.Read(data::store::kStationFile);
    std::string text = line + "\r\n";
    text.resize(data::store::kStationRecordLength, ' ');
    bytes.replace((record - 1) * data::store::kStationRecordLength,
                  data::store::kStationRecordLength, text);
    store_.Write(data::store::kStationFile, bytes);
  }

  testing_support::TempStore store_;
  platform::HeadlessDisplay display_;
  startup::ProgramState state_;
};

TEST_F(StartupTest, FillsSettingsFromTheDemoStore) {
  // What a run before left in the state (the menu's version text, the titles of its
  // capacity check, a printing program's texts) is not carried into this one.
  state_.settings[services::kVersionText] = "6.00c";
  state_.file_table[startup::kFileTitle][1] = "Customers";
  state_.printer_texts.bold_on =
      "\x1b"
      "E";
  state_.return_program = "E$P42";
  EXPECT_EQ(Start().status, 0);
  EXPECT_EQ(state_.settings[services::kVersionText], "");
  EXPECT_EQ(state_.printer_texts, data::PrinterTexts{});
  EXPECT_EQ(state_.return_program, "");
  EXPECT_EQ(state_.today_text, "12/22/26");
  EXPECT_EQ(state_.settings[1], "Sparkle Dry Cleaners");
  EXPECT_EQ(state_.settings[5], "Springfield  IL    62701-1234");
  EXPECT_EQ(state_.settings[0], "Open 7 To 7 Mon-Sat");
  EXPECT_EQ(state_.settings[6], "8");
  // The station number is padded with a blank to two characters, so station 1 is " 1" and not "1".
  EXPECT_EQ(state_.settings[7], " 1");
  // Six device codes of two digits each, without separators: 01 01 00 00 00 00.
  EXPECT_EQ(state_.settings[8], "010100000000");
  EXPECT_EQ(state_.settings[10], "MANAGER");
  // The first index is the item and the second the entry: this is item 5, the file name, of entry
  // 1.
  EXPECT_EQ(state_.file_table[5][1], "ZbCust.Mas");
  EXPECT_EQ(state_.file_table[0][1], "") << "titles are not kept at start-up";
  EXPECT_EQ(state_.box_texts[0], "\xb9");
  EXPECT_EQ(state_.reverse_text, "\x1b[1m\x1b[7m");
}

TEST_F(StartupTest, DateCheckRefusesOnlyAClockBefore1986) {
  struct Case {
    int year;
    bool refused;
  };
  // 1985 and 1986 lie on either side of the limit. 2000 and 2026 show that the century counts: by
  // their last two digits, 00 and 26, they would fall below 86 and be refused.
  for (Case c : {Case{1985, true}, Case{1986, false}, Case{1999, false}, Case{2000, false},
                 Case{2026, false}}) {
    platform::InstallHeadless();
    platform::FixClock(Moment(c.year, 3, 14));
    platform::ProgramOutcome outcome = Start();
    EXPECT_EQ(outcome.status != 0, c.refused) << c.year;
    if (c.refused) {
      // The screen shows two digits of the year, so 1985 is expected as 03/14/85.
      std::string year = std::to_string(c.year).substr(2);
      EXPECT_EQ(ScreenAt(10, 28, 29), " Invalid System Date 03/14/" + year);
      EXPECT_EQ(testing_support::AttrAt(10, 28), 0x70);
      EXPECT_EQ(ScreenAt(18, 1, 18), " Reenter The Date ");
    }
  }
}

// A link at the name, even to a sound copy, is no configuration file either.
TEST_F(StartupTest, MissingConfigurationFileIsNamedAtRow10) {
  for (const char* name :
       {data::store::kFileTableFile, data::store::kStationFile, data::store::kCompanyFile}) {
    std::string path = store_.path() + "/" + name;
    std::string content = store_.Read(name);
    // The copy is what the link points to in the second pass, so that pass fails on the link
    // itself and not on a missing target.
    store_.Write(std::string(name) + ".copy", content);
    for (bool linked : {false, true}) {
      SCOPED_TRACE(std::string(name) + (linked ? " linked" : " missing"));
      // In the second pass the file is already gone, and the result of remove is ignored for that
      // reason.
      std::remove(path.c_str());
      if (linked) {
        ASSERT_EQ(symlink((path + ".copy").c_str(), path.c_str()), 0);
      }
      platform::InstallHeadless();
      platform::ProgramOutcome outcome = Start();
      EXPECT_EQ(outcome.status, 1);
      // Nine blanks put the message at column 10, and the whole row is compared.
      EXPECT_EQ(ScreenRow(10), std::string(9, ' ') + "File " + name + " Not Found");
    }
    // The link is taken away before the content goes back. A write that followed it would change
    // the copy and leave a link under the name for the next file's cases.
    std::remove(path.c_str());
    store_.Write(name, content);
  }
}

TEST_F(StartupTest, StationNumberComesFromTheConnectionAsHexDigits) {
  // Each case either runs as station_text, or stops with the console line, or stops
  // with the message.
  struct Case {
    const char* connection;
    const char* stations;
    const char* station_text;
    const char* console;
    const char* message;
  };
  // A number over the store's own count but not over 20 gives the console line, as 9 with 8
  // stations does. A number over 20 gives the message, even when the store has all 20.
  const Case cases[] = {
      {"9", "8", nullptr, "ERROR STATION # 9 > 8", nullptr},
      {"9", "9", " 9", nullptr, nullptr},
      {"12", "20", "12", nullptr, nullptr},
      {"20", "20", "20", nullptr, nullptr},
      // Past the last station any store can have: not taken for station 1.
      {"255", "8", nullptr, nullptr,
       "Setting ZEB_STATION=255 is not one of this store's stations (1 to 8)"},
      {"21", "20", nullptr, nullptr,
       "Setting ZEB_STATION=21 is not one of this store's stations (1 to 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    // The first item of record 1 is the number of stations, the limit each connection is measured
    // against.
    SetStationRecord(1, std::string(c.stations) + ",MANAGER,OWNER");
    SetStationRecord(11, "4,5,6,7,8,9");
    setenv("ZEB_STATION", c.connection, 1);
    if (c.message != nullptr) {
      ExpectStart(c.message);
      continue;
    }
    platform::InstallHeadless();
    platform::ProgramOutcome outcome = Start();
    if (c.console != nullptr) {
      EXPECT_EQ(outcome.status, 1);
      // This refusal is looked for in row 1, unlike the messages that start at row 10.
      EXPECT_EQ(ScreenRow(1), c.console);
      continue;
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(state_.settings[7], c.station_text);
  }
  // Station 10 reads record 11.
  setenv("ZEB_STATION", "10", 1);
  // Record 1 still says 20 stations from the last case, so station 10 is within the limit.
  platform::InstallHeadless();
  EXPECT_EQ(Start().status, 0);
  EXPECT_EQ(state_.settings[8], "040506070809");
}

TEST_F(StartupTest, MarkerFileKeepsStationOneWithoutAskingTheNetwork) {
  // The marker is empty: it is enough that the file is there. Without it a setting that is no
  // number stops the start, as the test with "station5" shows.
  store_.Write(data::store::kSingleMachineMarker, "");
  setenv("ZEB_STATION", "bad", 1);  // never read
  EXPECT_EQ(Start().status, 0);
  EXPECT_EQ(state_.settings[7], " 1");
}

TEST_F(StartupTest, DeviceCodesArePaddedAndCut) {
  // Record 2 belongs to station 1. Blanks around a code are dropped, a single digit gets a zero in
  // front and a longer code keeps its last two digits: 3, 12, 7, 0, 0, 123 become 03 12 07 00 00
  // 23.
  SetStationRecord(2, "3, 12,7 ,0,0,123");
  EXPECT_EQ(Start().status, 0);
  EXPECT_EQ(state_.settings[8], "031207000023");
}

TEST_F(StartupTest, FivePostalDigitsStayAsTheyAre) {
  // Eight items, as many as the company file needs. The blanks around the postal digits have to
  // go, and five digits get no hyphen, unlike the 62701-1234 of the demo store.
  store_.Write(data::store::kCompanyFile,
               "\"1\",\"A\",\"\",\"\",\"Town\",\"ST\",\" 12345 \",\"x\"\r\n");
  EXPECT_EQ(Start().status, 0);
  EXPECT_EQ(state_.settings[5], "Town  ST    12345");
}

TEST_F(StartupTest, DamagedConfigurationGivesOneMessageNamingTheFile) {
  struct Case {
    const char* file;
    std::string content;  // empty: the station file with record 2 cut off
    const char* expected;
  };
  std::string table = store_.Read(data::store::kFileTableFile);
  // The first table is cut just before an entry's title, so the reader runs out in entry 19. In
  // the second, items count from 0 at the title, which makes "lots" item 3. The station contents
  // are padded to 64 bytes each, for example 7 + 57, and hold record 1 alone, so station 1 finds
  // no record 2.
  const Case cases[] = {
      {data::store::kFileTableFile, table.substr(0, table.find("\"A/R Control\"")),
       "File Zb1.Mas: ends in entry 19"},
      {data::store::kFileTableFile, "\"X\",C,C,lots,256,X.MAS,1\r\n",
       "File Zb1.Mas: entry 1 item 3 is not a number"},
      {data::store::kCompanyFile, "\"1\",\"A\"\r\n", "File ZbB1.MAS: needs 8 items and has 2"},
      {data::store::kStationFile, std::string("3,ONLY\r\n") + std::string(56, ' '),
       "File Zb2.Mas: record 1 needs"},
      {data::store::kStationFile, std::string("3,A,B\r\n") + std::string(57, ' '),
       "File Zb2.Mas: has no record for station 1"},
      {data::store::kStationFile, std::string("x,A,B\r\n") + std::string(57, ' '),
       "File Zb2.Mas: the number of stations is not a number"},
      // A station count the programs have no settings block or list letter for.
      {data::store::kStationFile, std::string("0,A,B\r\n") + std::string(57, ' '),
       "File Zb2.Mas: the number of stations must be from 1 to 20: 0"},
      {data::store::kStationFile, std::string("21,A,B\r\n") + std::string(56, ' '),
       "File Zb2.Mas: the number of stations must be from 1 to 20: 21"},
      {data::store::kStationFile, std::string("2.5,A,B\r\n") + std::string(55, ' '),
       "File Zb2.Mas: the number of stations must be from 1 to 20: 2.5"},
  };
  for (const Case& c : cases) {
    std::string original = store_.Read(c.file);
    store_.Write(c.file, c.content);
    platform::InstallHeadless();
    platform::ProgramOutcome outcome = Start();
    EXPECT_EQ(outcome.status, 1) << c.expected;
    // rfind from position 0 matches only at the start, so expected may be just the beginning of a
    // longer message.
    EXPECT_EQ(outcome.message.rfind(c.expected, 0), 0u) << outcome.message;
    EXPECT_EQ(ScreenAt(10, 10, std::string(c.expected).size()), c.expected);
    store_.Write(c.file, original);
  }
}

TEST_F(StartupTest, DriveSettingThatIsNoDirectoryIsNamedWithWhereItPoints) {
  store_.Write("plain.txt", "not a directory");
  std::string plain = store_.path() + "/plain.txt";
  struct Case {
    const char* what;
    const char* setting;
    std::string value;
    std::string entry_3;   // the Price List entry of the file table; empty: as made
    std::string expected;  // empty: starts
  };
  // The last item is left off and added by each case: 1 for an entry with an index, 0 for one
  // without. Only with 1 is the index drive, E here, looked at.
  const std::string price = "\"Price List\",D,E,2000,64,ZbPric.Dat,";
  const Case cases[] = {
      {"current drive missing", "ZEB_DRIVE_C", "/nonexistent", "",
       "Setting ZEB_DRIVE_C=/nonexistent is not a directory: No such file or directory"},
      {"current drive a plain file", "ZEB_DRIVE_C", plain, "",
       "Setting ZEB_DRIVE_C=" + plain + " is not a directory"},
      {"data drive of an entry", "ZEB_DRIVE_D", "/nonexistent", price + "0",
       "Setting ZEB_DRIVE_D=/nonexistent is not a directory: No such file or directory"},
      {"index drive of an indexed entry", "ZEB_DRIVE_E", plain, price + "1",
       "Setting ZEB_DRIVE_E=" + plain + " is not a directory"},
      {"index drive of an entry without an index", "ZEB_DRIVE_E", plain, price + "0", ""},
      {"a drive no entry uses", "ZEB_DRIVE_Q", "/nonexistent", "", ""},
      {"current drive the store itself", "ZEB_DRIVE_C", store_.path(), "", ""},
  };
  std::string table = store_.Read(data::store::kFileTableFile);
  // Start and end enclose the Price List line without its line end, so replacing it leaves the
  // entries before and after as they were.
  size_t start = table.find("\"Price List\"");
  size_t end = table.find("\r\n", start);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The replacement is made in a copy, so table keeps the original text for the next case and
    // for the write that restores it.
    if (!c.entry_3.empty())
      store_.Write(data::store::kFileTableFile,
                   std::string(table).replace(start, end - start, c.entry_3));
    setenv(c.setting, c.value.c_str(), 1);
    platform::InstallHeadless();
    platform::ProgramOutcome outcome = Start();
    // Setting and table are put back before the results are compared, because an accepted case
    // leaves the loop body early through continue.
    unsetenv(c.setting);
    store_.Write(data::store::kFileTableFile, table);
    if (c.expected.empty()) {
      EXPECT_EQ(outcome.status, 0) << outcome.message;
      continue;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, c.expected);
    // A message can be wider than the 71 columns from column 10 to 80: the one for a missing drive
    // C has 78 characters. It is therefore compared as wrapped rows, up to the 15 rows from 10 to
    // 24.
    EXPECT_EQ(testing_support::ShownRows(10, 24, 10),
              testing_support::WrappedRows(c.expected, 71, 15));
  }
}

TEST_F(StartupTest, UnusableEntryOfTheFileTableIsNamed) {
  struct Case {
    std::string entry_3;
    const char* expected;  // null: starts
  };
  // A name is refused for a path in it and also for being just "..". A drive must be a single
  // letter, and a small one will do. The second drive is judged only when the last item is 1: CD
  // is refused there, while an empty one passes with 0.
  const Case cases[] = {
      {"\"Price List\",C,C,2000,64,../ZbPric.Dat,0",
       "File Zb1.Mas: entry 3 names an unusable file: ../ZbPric.Dat"},
      {"\"Price List\",C,C,2000,64,..,0", "File Zb1.Mas: entry 3 names an unusable file: .."},
      {"\"Price List\",1,C,2000,64,ZbPric.Dat,0",
       "File Zb1.Mas: entry 3 item 1 is not a drive letter: 1"},
      {"\"Price List\",C,CD,2000,64,ZbPric.Dat,1",
       "File Zb1.Mas: entry 3 item 2 is not a drive letter: CD"},
      {"\"Price List\",c,,2000,64,ZbPric.Dat,0", nullptr},  // no index: its drive is not used
      {"\"\",,,0,0,,0", nullptr},                           // an entry not in use
  };
  std::string table = store_.Read(data::store::kFileTableFile);
  size_t start = table.find("\"Price List\"");
  size_t end = table.find("\r\n", start);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_3);
    store_.Write(data::store::kFileTableFile,
                 std::string(table).replace(start, end - start, c.entry_3));
    ExpectStart(c.expected);
  }
  store_.Write(data::store::kFileTableFile, table);
}

TEST_F(StartupTest, BadStationSettingIsNamed) {
  setenv("ZEB_STATION", "station5", 1);
  platform::ProgramOutcome outcome = Start();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.message.find("ZEB_STATION"), std::string::npos);
}

// Every file of a directory tree with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  // Keyed by path, so two snapshots differ when a file was added, removed or changed. A file
  // rewritten with the same bytes, or a new empty directory, does not show.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().string()] = bytes.str();
  }
  return files;
}

// A bad ZEB_SYNC is named at start-up, before any index is opened, with nothing
// written; the index kit would otherwise refuse every open as a file not created.
TEST_F(StartupTest, BadSyncSettingIsNamedBeforeAnythingIsWritten) {
  struct Case {
    const char* value;
    const char* expected;  // null: starts
  };
  // Only the small-letter words count, so OFF is refused although off is accepted. An empty value
  // starts like one of the accepted words.
  const Case cases[] = {
      {"sometimes", "Setting ZEB_SYNC=sometimes is neither on nor off"},
      {"OFF", "Setting ZEB_SYNC=OFF is neither on nor off"},
      {"off", nullptr},
      {"on", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Taken anew for each case, since a start that goes through may change the store.
    std::map<std::string, std::string> before = Snapshot(store_.path());
    setenv("ZEB_SYNC", c.value, 1);
    ExpectStart(c.expected);
    unsetenv("ZEB_SYNC");
    if (c.expected != nullptr) {
      // Compared with == inside EXPECT_TRUE, so a failure does not print the bytes of every file
      // in the store.
      EXPECT_TRUE(Snapshot(store_.path()) == before);
    }
  }
}

}  // namespace

// A restore that was stopped while it moved its files is finished before the store
// is read, so that no station works on half of it.
TEST_F(StartupTest, ARestoreLeftHalfDoneIsFinishedFirst) {
  {
    // The block ends the journal object before the start, which then has only what is on the disk
    // to go by.
    platform::RestoreJournal journal;
    ASSERT_TRUE(journal.Begin(store_.path(), nullptr).ok());
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before Commit.
    std::ofstream(journal.NewFolder() + "/ZbNote.Txt") << "restored";
    ASSERT_TRUE(journal.Commit({}, {{"ZbNote.Txt", false}}).ok());
  }
  ExpectStart(nullptr);
  // The note was only put in the journal's new folder, so finding it in the store shows that the
  // start finished the move.
  EXPECT_EQ(store_.Read("ZbNote.Txt"), "restored");
  EXPECT_FALSE(store_.Exists(".restore"));
}

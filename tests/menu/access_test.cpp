// Password levels of the menu items and the access table file "Zb4.Mas".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>

#include "data/store_format.h"
#include "platform/settings/clock.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/screen_text.h"

namespace menu_testing {
namespace {

using testing_support::ScreenAt;

// Drives the menu with typed keys and checks which password an item asks for, what a right or a
// wrong answer leads to, and how the access table on disk decides it. A test may write the table
// first and then gives RunMenu the whole key sequence from the sign-on screen, because a later run
// starts there again and takes over no earlier keys. The result, the screen and the chain file
// tell what a run did. The chain file outlives its run, so a test that started a program removes
// it before checking that a refused item wrote none.
const std::string kSignOn = "\r";
const std::string kManagerPrompt = "Manager Password:";
const std::string kComptrollerPrompt = "Comptroller Password:";

// The levels a new store starts with, column by column.
const std::array<std::array<int, 10>, 6> kDefaultLevels = {{
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
    {2, 1, 1, 1, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 1, 2, 0, 0, 0, 0},
}};

TEST_F(MenuTest, DefaultLevelsAreWrittenWhenTheAccessTableIsMissingOrEmpty) {
  // The missing pass has to come first, as it relies on the store as the fixture made it. The
  // Remove at the end clears the table the run wrote.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    if (empty) store_.Write(data::store::kAccessFile, "");
    EXPECT_TRUE(RunMenu("").waiting);
    EXPECT_EQ(store_.Read(data::store::kAccessFile), AccessTableBytes(kDefaultLevels));
    Remove(data::store::kAccessFile);
  }
}

TEST_F(MenuTest, AnAccessTableThatHoldsLevelsIsKept) {
  std::array<std::array<int, 10>, 6> levels = {};
  // Daily 1 has level 0 by default, so the manager prompt below can only come from this table. Had
  // the defaults replaced it, the item would start at once.
  levels[0][0] = 3;
  const std::string table = AccessTableBytes(levels);
  store_.Write(data::store::kAccessFile, table);
  EXPECT_TRUE(RunMenu(kSignOn + "1").waiting);
  EXPECT_TRUE(StatusIs(kManagerPrompt));
  EXPECT_EQ(store_.Read(data::store::kAccessFile), table);
}

TEST_F(MenuTest, PasswordLevelsWithTheDefaultTable) {
  struct Case {
    const char* what;
    // Column and item count from 1, so a case tests kDefaultLevels[column - 1][item - 1]:
    // Utilities 6 reads [5][5], level 2, the comptroller; Utilities 5 reads [5][4], level 1, the
    // manager.
    int column;
    int item;
    const char* prompt;   // nullptr: nothing is asked
    std::string typed;    // at the prompt
    const char* program;  // nullptr: refused
  };
  const Case cases[] = {
      {"Daily 1 asks nothing", 1, 1, nullptr, "", "E$P11"},
      {"Daily 3 asks nothing", 1, 3, nullptr, "", "E$P13"},
      {"Daily 2 asks the manager", 1, 2, "Manager Password:", "MANAGER\r", "E$CTL2"},
      {"lower-case typing matches", 1, 2, "Manager Password:", "manager\r", "E$CTL2"},
      {"blanks around the typed password are dropped", 1, 2, "Manager Password:", " Manager\r",
       "E$CTL2"},
      {"the comptroller password is no manager password", 1, 2, "Manager Password:", "OWNER\r",
       nullptr},
      {"an empty password is refused", 1, 2, "Manager Password:", "\r", nullptr},
      {"Utilities 6 asks the comptroller", 6, 6, "Comptroller Password:", "owner\r", "E$P66"},
      {"the manager password is no comptroller password", 6, 6,
       "Comptroller Password:", "MANAGER\r", nullptr},
      {"Utilities 5 asks the manager", 6, 5, "Manager Password:", "manager\r", "E$P65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove(kChainFile);
    // One step right for each column after the first, then the digit of the item: column 6, item 5
    // gives Enter, five rights and a 5.
    std::string keys = kSignOn + Times(c.column - 1, kRight) + std::to_string(c.item);
    if (c.prompt != nullptr) {
      // This run stops at the prompt to check its wording. The run below types everything again
      // with the password added.
      EXPECT_TRUE(RunMenu(keys).waiting);
      EXPECT_TRUE(StatusIs(c.prompt)) << testing_support::ScreenRow(25);
      keys += c.typed;
    }
    MenuRun run = RunMenu(keys);
    if (c.program != nullptr) {
      EXPECT_TRUE(run.Started(c.program)) << run.outcome.next_program;
      EXPECT_EQ(store_.Read(kChainFile), ChainRecord(c.column, c.item));
      continue;
    }
    // Refused: no message, the same list opens again on the same item.
    EXPECT_TRUE(run.waiting);
    EXPECT_FALSE(store_.Exists(kChainFile));
    ExpectListOpen(c.column, c.item);
    EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"));
  }
}

TEST_F(MenuTest, LevelThreeAsksTheManagerThenTheComptroller) {
  std::array<std::array<int, 10>, 6> levels = kDefaultLevels;
  levels[0][2] = 3;  // Daily 3
  store_.Write(data::store::kAccessFile, AccessTableBytes(levels));

  // Three runs, each one answer longer than the last, stop at the manager prompt, at the
  // comptroller prompt and at the started program.
  EXPECT_TRUE(RunMenu(kSignOn + "3").waiting);
  EXPECT_TRUE(StatusIs(kManagerPrompt));
  EXPECT_TRUE(RunMenu(kSignOn + "3" + "manager\r").waiting);
  EXPECT_TRUE(StatusIs(kComptrollerPrompt));
  EXPECT_TRUE(RunMenu(kSignOn + "3" + "manager\r" + "owner\r").Started("E$P13"));
  EXPECT_EQ(store_.Read(kChainFile), ChainRecord(1, 3));
  Remove(kChainFile);

  // A wrong manager password refuses at once: the next keys reach the list again.
  EXPECT_TRUE(RunMenu(kSignOn + "3" + "owner\r").waiting);
  ExpectListOpen(1, 3);
  // Had the comptroller prompt come up after the wrong password, the 1 would have gone into it and
  // E$P11 would not have started.
  EXPECT_TRUE(RunMenu(kSignOn + "3" + "owner\r" + "1").Started("E$P11"));
  Remove(kChainFile);

  // A wrong comptroller password refuses too.
  EXPECT_TRUE(RunMenu(kSignOn + "3" + "manager\r" + "manager\r").waiting);
  ExpectListOpen(1, 3);
  EXPECT_FALSE(store_.Exists(kChainFile));
}

// A wrong password holds the station a second before the next try (the fixture's
// clock is fixed: the wait moves it on instead of taking time); a right one, or
// none asked, does not wait. Nothing counts the tries.
TEST_F(MenuTest, AWrongPasswordWaitsASecondBeforeTheNextTry) {
  std::array<std::array<int, 10>, 6> levels = kDefaultLevels;
  levels[0][2] = 3;  // Daily 3: both passwords
  store_.Write(data::store::kAccessFile, AccessTableBytes(levels));
  const std::string station_file = store_.Read(data::store::kStationFile);
  struct Case {
    const char* what;
    std::string keys;
    // What the clock moves during the run, one for each refusal. In "2a\r2b\r2c\r" each refusal
    // returns to the list, where the next 2 opens the prompt again, which makes 3.
    int seconds;
  };
  const Case cases[] = {
      {"nothing asked", "1", 0},
      {"the right password", "2manager\r", 0},
      {"a wrong one", "2owner\r", 1},
      {"an empty one", "2\r", 1},
      {"three wrong ones in a row", "2a\r2b\r2c\r", 3},
      {"a wrong one, then the right one", "2x\r2manager\r", 1},
      {"a wrong manager password asks no more", "3owner\r", 1},
      {"a wrong comptroller password", "3manager\rmanager\r", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove(kChainFile);
    std::string before = platform::SystemTime();
    RunMenu(kSignOn + c.keys);
    std::string after = platform::SystemTime();
    // Characters 6 and 7 of the time are its seconds. The difference holds only while both times
    // lie in the same minute: from 59 to 00 it would be -59.
    EXPECT_EQ(std::stoi(after.substr(6, 2)) - std::stoi(before.substr(6, 2)), c.seconds);
  }
  EXPECT_EQ(store_.Read(data::store::kStationFile), station_file);
}

TEST_F(MenuTest, OtherLevelsAskNothing) {
  std::array<std::array<int, 10>, 6> levels = kDefaultLevels;
  // The default level here is 1, so a start without a prompt shows that 4 counts as no password
  // level.
  levels[0][1] = 4;
  // All bits of -1 are set, so a check of single bits instead of the whole value would ask for
  // passwords here.
  levels[0][2] = -1;
  store_.Write(data::store::kAccessFile, AccessTableBytes(levels));
  EXPECT_TRUE(RunMenu(kSignOn + "2").Started("E$CTL2"));
  Remove(kChainFile);
  EXPECT_TRUE(RunMenu(kSignOn + "3").Started("E$P13"));
}

TEST_F(MenuTest, StoredPasswordWithALowerCaseLetterNeverMatches) {
  std::string station = store_.Read(data::store::kStationFile);
  std::string record = "20,Manager,OWNER\r\n";
  // Padding to the full record length makes the new record as long as the one it replaces, so that
  // whatever follows it in the file keeps its offset.
  record.resize(data::store::kStationRecordLength, ' ');
  store_.Write(data::store::kStationFile,
               station.replace(0, data::store::kStationRecordLength, record));
  // Typed letters are compared as capitals, which is why "manager" opens an item guarded by
  // MANAGER. No way of typing can therefore equal a stored password that has small letters.
  for (const char* typed : {"Manager\r", "manager\r", "MANAGER\r"}) {
    SCOPED_TRACE(typed);
    EXPECT_TRUE(RunMenu(kSignOn + "2" + typed).waiting);
    ExpectListOpen(1, 2);
    EXPECT_FALSE(store_.Exists(kChainFile));
  }
}

TEST_F(MenuTest, TypedPasswordNeverShows) {
  // The first entry leaves the prompt open in the middle of typing, the second ends after a
  // refusal; typed text could be left behind on either screen.
  for (const std::string& typed : {std::string("manag"), std::string("wrongpw\r")}) {
    SCOPED_TRACE(typed);
    EXPECT_TRUE(RunMenu(kSignOn + "2" + typed).waiting);
    for (const char* part : {"manag", "MANAG", "wrong", "WRONG", "****"}) {
      EXPECT_FALSE(OnScreen(part)) << part;
    }
  }
  EXPECT_FALSE(OnScreen("MANAGER"));
  EXPECT_FALSE(OnScreen("OWNER"));
}

TEST_F(MenuTest, ShortAccessTableIsReportedAndTheDefaultsGuard) {
  const std::string damaged(10, '\0');
  store_.Write(data::store::kAccessFile, damaged);
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_TRUE(OnScreen("Access Table Zb4.Mas Is Damaged - Default Levels Used"));
  // Esc has to dismiss the message before Enter can pass the sign-on. Daily 2 has default level 1,
  // so the manager prompt shows that the defaults are in force.
  EXPECT_TRUE(RunMenu("\x1b" + kSignOn + "2").waiting);
  EXPECT_TRUE(StatusIs(kManagerPrompt));
  // Unlike a missing or empty table, a short one is not overwritten with the defaults: its bytes
  // stay as they were found.
  EXPECT_EQ(store_.Read(data::store::kAccessFile), damaged);
}

TEST_F(MenuTest, AccessTableThatIsADirectoryIsReportedOnceAndTheDefaultsGuard) {
  // A directory under the name of the table makes opening it fail, which is another case than a
  // table that is too short. Without the directory the rest would test a missing table, hence the
  // ASSERT.
  ASSERT_EQ(mkdir((store_.path() + "/" + data::store::kAccessFile).c_str(), 0755), 0);
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_TRUE(OnScreen("Cannot open Zb4.Mas: Is a directory"));
  EXPECT_TRUE(RunMenu("\x1b").waiting);
  EXPECT_TRUE(SignOnShown()) << "one Esc, one message";
  EXPECT_TRUE(RunMenu("\x1b" + kSignOn + "2").waiting);
  EXPECT_TRUE(StatusIs(kManagerPrompt));
}

}  // namespace
}  // namespace menu_testing

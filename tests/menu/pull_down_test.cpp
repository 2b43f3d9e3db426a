// The bar and its pull-downs: what each key does, where the lists stand, starting
// an item's program, a program that is not installed, and Exit.
#include <gtest/gtest.h>

#include "tests/menu/menu_fixture.h"
#include "tests/support/screen_text.h"

namespace menu_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;

// Enter gets past the sign-on screen. A run that finds a chain request in the store skips that
// screen, so this key belongs only at the start of runs without one.
const std::string kSignOn = "\r";

TEST_F(MenuTest, EachListOpensAtItsAnchorWithItemOneHighlighted) {
  for (int column = 1; column <= 7; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    // List 1 is open after sign-on, so column 1 sends no Right at all and column 7 sends six,
    // which ends on Exit. No key here chooses an item, so the menu must still be waiting when the
    // keys run out.
    EXPECT_TRUE(RunMenu(kSignOn + Times(column - 1, kRight)).waiting);
    ExpectListOpen(column, 1);
  }
}

TEST_F(MenuTest, MainScreenHasTheFrameProductLineHintAndStatus) {
  EXPECT_TRUE(RunMenu(kSignOn).waiting);
  // The screen holds raw code page 437 bytes: D3h and BDh are the lower left and lower right
  // corners of the frame.
  EXPECT_EQ(ScreenAt(15, 1, 1), "\xd3");
  EXPECT_EQ(ScreenAt(15, 80, 1), "\xbd");
  EXPECT_EQ(ScreenAt(16, 17, 41), "Dry Cleaning Store Manager, Version 6.00c");
  // 19h, 18h, 1Bh and 1Ah are the down, up, left and right arrows of code page 437. The 1Bh here
  // is a glyph on the screen and not an Esc.
  const std::string hint = "<\x19><\x18>=Move Bar               <\x1b><\x1a>=Next Menu";
  EXPECT_EQ(ScreenAt(22, 17, hint.size()), hint);
  EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"));
  EXPECT_EQ(ScreenAt(25, 64, 6), "Stn: 1");
}

TEST_F(MenuTest, KeyRulesOfThePullDowns) {
  struct Case {
    const char* what;
    std::string keys;
    int column;  // list open afterwards (7: Exit highlighted on the bar)
    int item;
  };
  // Each case starts with Daily open on item 1. Keys past an end are dropped and not stored up:
  // eight Rights stop at column 7, so one Left then opens column 6, and five Downs in Daily stop
  // at item 3.
  const Case cases[] = {
      {"Left in Daily reopens Daily", kLeft, 1, 1},
      {"Left in Daily, then Right opens File", kLeft + kRight, 2, 1},
      {"Right moves to the next list", kRight + kRight, 3, 1},
      {"Left moves to the list before", Times(3, kRight) + kLeft, 3, 1},
      {"Right in Utilities goes to Exit", Times(5, kRight) + kRight, 7, 1},
      {"Right on Exit stays on Exit", Times(6, kRight) + kRight + kRight, 7, 1},
      {"Left on Exit opens Utilities", Times(8, kRight) + kLeft, 6, 1},
      {"Esc on Exit stays on Exit", Times(6, kRight) + "\x1b", 7, 1},
      {"Down moves within the list", kDown + kDown, 1, 3},
      {"Down stops on the last item", Times(5, kDown), 1, 3},
      {"Up stops on the first item", kDown + kUp + kUp, 1, 1},
      {"Esc reopens Daily with item 1", kDown + kDown + "\x1b", 1, 1},
      {"Esc reopens File with item 1", kRight + Times(4, kDown) + "\x1b", 2, 1},
      {"A new list opens on item 1", kDown + kDown + kRight, 2, 1},
      {"Typing 7 in Daily does nothing", "7", 1, 1},
      {"Typing 7 leaves the highlight where it is", kDown + "7", 1, 2},
      {"Typing a letter that begins no item does nothing", "x", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(RunMenu(kSignOn + c.keys).waiting);
    ExpectListOpen(c.column, c.item);
  }
}

TEST_F(MenuTest, ChoosingKeysAndTypedDigitsStartTheItemsProgram) {
  struct Case {
    const char* what;
    std::string keys;
    const char* program;
  };
  // A digit chooses its item at once, without Enter. The File and A/R items then take a password
  // and Enter, while the Daily items start straight away. Five Downs from item 1 reach item 6, so
  // both File cases must end at the same program.
  const Case cases[] = {
      {"typing 3 in Daily", "3", "E$P13"},
      {"typing 1 in Daily", "1", "E$P11"},
      {"Enter on item 1", "\r", "E$P11"},
      {"Tab on item 3", kDown + kDown + "\t", "E$P13"},
      {"Enter on File item 6", kRight + Times(5, kDown) + "\r" + "MANAGER\r", "E$DPT1"},
      {"typing 6 in File", kRight + "6" + "MANAGER\r", "E$DPT1"},
      {"typing 5 in A/R", Times(3, kRight) + "5" + "MANAGER\r", "E$P45"},
      {"blank on item 1", " ", "E$P11"},
      {"+ on item 3", kDown + kDown + "+", "E$P13"},
      {"- on item 1", "-", "E$P11"},
      {"* on item 1", "*", "E$P11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run = RunMenu(kSignOn + c.keys);
    EXPECT_TRUE(run.Started(c.program)) << run.outcome.next_program;
    EXPECT_EQ(run.outcome.command_tail, "");
    EXPECT_EQ(ScreenAt(22, 31, 18), "Please Stand By...") << ScreenAt(22, 1, 80);
    // Starting a program leaves a chain request. If it stayed, the next run would skip the sign-on
    // screen and the Enter of kSignOn would choose the highlighted item instead.
    Remove(kChainFile);
  }
}

TEST_F(MenuTest, ProgramNotInstalledIsNamedAndTheSameListReopens) {
  Uninstall("E$P22");
  const std::string choose = kSignOn + kRight + "2" + "MANAGER\r";
  EXPECT_TRUE(RunMenu(choose).waiting);
  EXPECT_TRUE(OnScreen("Program E$P22 Is Not Installed On This System"));
  // The first run ended with the message still on the screen. The second has to go the whole way
  // again from the sign-on screen, with an Esc added, so the request must be gone first.
  Remove(kChainFile);

  EXPECT_TRUE(RunMenu(choose + "\x1b").waiting);
  ExpectListOpen(2, 2);
  EXPECT_FALSE(OnScreen("Not Installed"));
  EXPECT_EQ(ScreenAt(16, 17, 41), "Dry Cleaning Store Manager, Version 6.00c");
  EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"));
  Remove(kChainFile);

  // The list goes on working: another item starts its program.
  EXPECT_TRUE(RunMenu(choose + "\x1b" + "4" + "MANAGER\r").Started("E$P24"));
  // The request records the list and item of the program that did start, 2 and 4, and nothing of
  // item 2, which failed before it.
  EXPECT_EQ(store_.Read(kChainFile), ChainRecord(2, 4));
}

TEST_F(MenuTest, ExitDeletesTheChainRequestAndSaysGoodbye) {
  EXPECT_TRUE(RunMenu(kSignOn + "1").Started("E$P11"));
  // The next run sends no sign-on Enter and relies on this request to open the menu directly.
  // Without it the keys would go to the sign-on screen and the checks below would prove nothing.
  ASSERT_TRUE(store_.Exists(kChainFile));

  // Back from E$P11 on Daily item 1: Right to Exit and Enter.
  MenuRun run = RunMenu(Times(6, kRight) + "\r");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_FALSE(store_.Exists(kChainFile));
  EXPECT_EQ(ScreenAt(5, 5, 45), " DON'T FORGET... ALWAYS BACK UP YOUR SYSTEM. ");
  // The message is 45 characters from column 5, so it fills columns 5 to 49. Attribute 70h is
  // black on light grey, and the blanks at both ends must have it too.
  for (int col = 5; col < 50; ++col) EXPECT_EQ(AttrAt(5, col), 0x70) << col;
  for (int row = 1; row <= 25; ++row) {
    if (row == 5) continue;
    EXPECT_EQ(testing_support::ScreenRow(row), "") << "row " << row;
  }

  // The next start shows the sign-on screen again.
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_TRUE(SignOnShown());
}

// With no program started there is no request to delete, and Exit must not take that for an error:
// the status is still 0.
TEST_F(MenuTest, ExitWithNoChainRequestEndsNormally) {
  MenuRun run = RunMenu(kSignOn + Times(6, kRight) + "\r");
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_FALSE(store_.Exists(kChainFile));
  EXPECT_EQ(ScreenAt(5, 5, 45), " DON'T FORGET... ALWAYS BACK UP YOUR SYSTEM. ");
}

}  // namespace
}  // namespace menu_testing

/*
 * Runs GridWindow tables through RunGrid with scripted keys and checks the result, the window's
 * own state and what is drawn. A window keeps its row, column and shown page between runs, so a
 * test can set them before a run, read them afterwards and run the same window again. Esc, a pick
 * or another ending key makes RunGrid return; a run whose keys are used up throws
 * platform::KeysExhausted instead and leaves the window at the place it had reached. List() builds
 * one column of text, Amounts() a table of editable cells.
 */
#include "toolkit/grid.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video/video.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/boxes.h"

namespace {

using namespace std::string_literals;
using testing_support::AttrAt;
using testing_support::ScreenAt;
using namespace toolkit;

// Gives the code as an int, so that line-drawing characters such as 201 compare with the plain
// numbers in the tests.
int CharAt(int row, int col) {
  return platform::Video().CharAt(row, col);
}

class GridTest : public testing_support::ToolkitTest {
 protected:
  // A one-column list of rows "Row   1" .. "Row  30", the first shown rows of it
  // on the screen, single-spaced, under a title box on rows 3 to 5, from column 10.
  static GridWindow List(int rows, int shown, bool scroll) {
    // line_row is the line that the title box and the data frame share: the title stands on row 4
    // and the first table row on row 6.
    GridWindow list({
        .layout = GridLayout::kTitled,
        .style = GridStyle::kDouble,
        .line_row = 5,
        .left = 10,
        .last_row = rows,
        .shown_rows = shown,
        .scroll = scroll,
    });
    list.text(0, 1) = "Title   ";
    for (int r = 1; r <= rows; ++r) {
      // The number is padded to three places, so row 12 becomes "Row  12 ". The subtraction is
      // unsigned, so rows must stay below 1000.
      std::string number = std::to_string(r);
      list.text(r, 1) = "Row " + std::string(3 - number.size(), ' ') + number + " ";
    }
    return list;
  }

  // Screen row of the first shown table row in List().
  static constexpr int kFirstRow = 6;
};

TEST_F(GridTest, OptionMenuGeometryAndTypeAheadPick) {
  // With line_row 6 and spacing 2, table rows 1 and 2 stand on screen rows 7 and 9, and the frame
  // closes on row 10. The texts are 32 wide from column 2, which puts the frame in columns 1 and
  // 34.
  GridWindow menu({
      .layout = GridLayout::kTitled,
      .style = GridStyle::kDouble,
      .line_row = 6,
      .left = 2,
      .spacing = 2,
      .last_row = 2,
      .auto_pick = true,
      .key_tables = "1",
  });
  menu.text.FillColumn(1, {"Print Account Summary           ", "1  Print Everyone               ",
                           "2  Print for Billing Cycle Code "});
  // No Enter is queued: auto_pick lets the typed character choose the row that begins with it.
  Type("2");
  GridResult picked = RunGrid(menu, RunMode::kStandard);
  EXPECT_EQ(picked.mode, RunMode::kPick) << "mode 0 runs as 2";

  // Title box rows 4..6, data frame rows 6..10 joined under it, columns 1..34.
  EXPECT_EQ(CharAt(4, 1), 201);
  // Double-line pieces: 201, 187, 200 and 188 are corners, 204 and 185 the tees where title box
  // and data frame meet, 186 the upright.
  EXPECT_EQ(CharAt(4, 34), 187);
  EXPECT_EQ(CharAt(6, 1), 204);
  EXPECT_EQ(CharAt(6, 34), 185);
  EXPECT_EQ(CharAt(10, 1), 200);
  EXPECT_EQ(CharAt(10, 34), 188);
  EXPECT_EQ(CharAt(8, 1), 186);
  EXPECT_EQ(AttrAt(4, 1), 0x02) << "frames in normal colour";
  EXPECT_EQ(ScreenAt(5, 2, 32), menu.text(0, 1));
  EXPECT_EQ(AttrAt(5, 2), 0x0F) << "title bright";
  EXPECT_EQ(ScreenAt(7, 2, 32), menu.text(1, 1));
  EXPECT_EQ(ScreenAt(9, 2, 32), menu.text(2, 1));
  EXPECT_EQ(ScreenAt(8, 2, 32), std::string(32, ' ')) << "spacing 2 leaves a blank line";

  EXPECT_EQ(picked.row, 2);
  EXPECT_EQ(menu.row, 2);
  EXPECT_EQ(picked.key, "2");
  EXPECT_EQ(AttrAt(9, 2), 0x70) << "the chosen item stays highlighted";
  EXPECT_EQ(AttrAt(7, 2), 0x0F);
  EXPECT_EQ(platform::Video().cursor_start, 12) << "the cursor shows again";
}

TEST_F(GridTest, EscEndsEveryModeWithRowZero) {
  for (RunMode mode : {RunMode::kEdit, RunMode::kPick, RunMode::kEditFind, RunMode::kHeld}) {
    // A new window for each mode, since Esc sets the row to 0; starting on row 3 shows that the 0
    // comes from the run.
    GridWindow list = List(5, 5, false);
    list.row = 3;
    Type("\x1b");
    GridResult left = RunGrid(list, mode);
    EXPECT_EQ(left.row, 0) << static_cast<int>(mode);
    EXPECT_EQ(list.row, 0) << static_cast<int>(mode);
    EXPECT_EQ(left.key, "ESC") << static_cast<int>(mode);
  }
}

TEST_F(GridTest, ArrowsMoveTheHighlightAndStopAtTheShownRowsWithoutScrolling) {
  GridWindow list = List(5, 5, false);
  // From row 1 the first three keys go to 2, 3 and back to 2. The five Downs then reach 3, 4 and 5
  // and stay there.
  Type(
      "\0P\0P\0H"s
      "\0P\0P\0P\0P\0P"s
      "\0Q"s);
  GridResult left = RunGrid(list, RunMode::kPick);
  EXPECT_EQ(left.row, 5) << "Down on the last shown row keeps it there";
  EXPECT_EQ(left.key, "PGDN") << "PgDn ends a window that does not scroll";
  EXPECT_EQ(AttrAt(kFirstRow + 4, 10), 0x70);
  EXPECT_EQ(AttrAt(kFirstRow + 1, 10), 0x0F) << "the highlight left the rows it passed";
}

TEST_F(GridTest, PagingThirtyRowsTenAtATime) {
  GridWindow list = List(30, 10, true);
  list.row = 3;
  Type("\0Q\x1b"s);
  // Esc sets the row to 0 but leaves the page as it was, so only the page is checked here. The row
  // is looked at in a second run on a new list that ends without Esc.
  RunGrid(list, RunMode::kPick);
  EXPECT_EQ(list.top_row, 11);
  EXPECT_EQ(list.bottom_row, 20);
  EXPECT_EQ(ScreenAt(kFirstRow, 10, 8), "Row  11 ");
  EXPECT_EQ(ScreenAt(kFirstRow + 9, 10, 8), "Row  20 ");

  list = List(30, 10, true);
  list.row = 3;
  Type("\0Q"s);
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.row, 13);
  EXPECT_EQ(AttrAt(kFirstRow + 2, 10), 0x70) << "row 13 is current, third on the page";

  // Two pages up from row 13 would be row -7, so the highlight stops at row 1.
  Type("\0I\0I"s);
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.top_row, 1);
  EXPECT_EQ(list.row, 1) << "PgUp near the top goes to the first row";
}

TEST_F(GridTest, PagingTwentyRowsReachesTheLastPage) {
  GridWindow list = List(20, 10, true);
  list.row = 3;
  Type("\0Q"s);
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.top_row, 11);
  EXPECT_EQ(list.bottom_row, 20);
  // With thirty rows the same key goes from row 3 to 13. Here the page reached is the last one, so
  // the highlight goes to its last row instead.
  EXPECT_EQ(list.row, 20);
  EXPECT_EQ(AttrAt(kFirstRow + 9, 10), 0x70);

  Type("\0Q\0P"s);
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.row, 20) << "a further PgDn or Down keeps the highlight on the last row";
  EXPECT_EQ(list.top_row, 11);
}

TEST_F(GridTest, DownPastTheLastShownRowScrollsByOne) {
  GridWindow list = List(12, 10, true);
  list.row = 10;
  Type("\0P"s);
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.top_row, 2);
  EXPECT_EQ(list.row, 11);
  EXPECT_EQ(ScreenAt(kFirstRow, 10, 8), "Row   2 ");
  EXPECT_EQ(AttrAt(kFirstRow + 9, 10), 0x70);
}

TEST_F(GridTest, TypeAheadBringsTheFoundRowIntoView) {
  GridWindow list = List(30, 10, true);
  list.text(25, 1) = "Zebra   ";
  // The search ignores case, so z finds "Zebra". Without auto_pick the run goes on after the find
  // and uses up its keys.
  Type("z");
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.row, 25);
  EXPECT_EQ(list.bottom_row, 25);
  // The found row becomes the last one shown: 25 - 10 + 1 = 16.
  EXPECT_EQ(list.top_row, 16);
  EXPECT_EQ(ScreenAt(kFirstRow + 9, 10, 8), "Zebra   ");

  Type("q");
  EXPECT_THROW(RunGrid(list, RunMode::kPick), platform::KeysExhausted);
  EXPECT_EQ(list.row, 25) << "a character that begins no row changes nothing";
}

TEST_F(GridTest, EachWindowKeepsItsOwnPlaceAcrossRuns) {
  GridWindow first = List(10, 10, false);
  GridWindow second = List(10, 10, false);
  Type("\0P\0P"s);
  // Two Downs take this window from row 1 to 3, and the exception leaves it there. The place
  // belongs to the window, so the Down typed into the second one cannot move it.
  EXPECT_THROW(RunGrid(first, RunMode::kPick), platform::KeysExhausted);
  Type("\0P\x1b"s);
  RunGrid(second, RunMode::kPick);
  EXPECT_EQ(first.row, 3) << "running another window leaves this one as it was";
  Type("\0P\r"s);
  EXPECT_EQ(RunGrid(first, RunMode::kPick).row, 4) << "running it again goes on where it was";
}

TEST_F(GridTest, LeavingAPullDownSideways) {
  GridWindow pull_down = List(4, 4, false);
  pull_down.settings.layout = GridLayout::kFrame;
  // bar_link ties the window to a bar, here at item 3. Leaving sideways changes bar_item and
  // clears bar_link, while Enter leaves it set, so a caller can tell the two apart. The test
  // therefore sets it again before the next run.
  pull_down.bar_link = true;
  pull_down.bar_item = 3;
  Type("\0M"s);
  GridResult left = RunGrid(pull_down, RunMode::kStandard);
  EXPECT_EQ(pull_down.bar_item, 4);
  EXPECT_FALSE(pull_down.bar_link);
  EXPECT_EQ(left.key, "RHT");

  pull_down.bar_link = true;
  Type("\0K"s);
  RunGrid(pull_down, RunMode::kStandard);
  EXPECT_EQ(pull_down.bar_item, 3);

  pull_down.bar_link = true;
  Type("\0P\0P\0H\r"s);
  GridResult chosen = RunGrid(pull_down, RunMode::kStandard);
  EXPECT_EQ(chosen.row, 2);
  EXPECT_EQ(chosen.key, "CR") << "Enter chooses";
  EXPECT_TRUE(pull_down.bar_link);
}

TEST_F(GridTest, HeldModeMovesNothingButLeavesABar) {
  GridWindow pull_down = List(4, 4, false);
  pull_down.row = 2;
  pull_down.bar_link = true;
  pull_down.bar_item = 5;
  Type("\0M\0Q\r\0H"s);
  RunGrid(pull_down, RunMode::kHeld);
  EXPECT_EQ(pull_down.row, 2);
  EXPECT_EQ(pull_down.bar_item, 4);
  EXPECT_FALSE(pull_down.bar_link);
}

class GridEditTest : public GridTest {
 protected:
  // A table of two columns of amounts, cell format "F", 5, 2, right-justified.
  static GridWindow Amounts(std::string key_tables = "") {
    // Five digits, the point, two decimals and a sign place make nine columns, the width of the
    // texts below. Column 1 takes 10 to 18, the divider 19 and column 2 20 to 28.
    const CellFormat amount{"F", 5, 2, Justify::kRight};
    GridWindow table({
        .layout = GridLayout::kHeadings,
        .style = GridStyle::kSingleReverse,
        .line_row = 5,
        .left = 10,
        .last_row = 4,
        .last_col = 2,
        .key_tables = key_tables,
        .formats_by = FormatsBy::kColumn,
        .formats = {amount, amount},
    });
    table.text(0, 1) = "  Amount ";
    table.text(0, 2) = "  Amount ";
    for (int r = 1; r <= 4; ++r) table.text(r, 1) = table.text(r, 2) = "     0.00";
    return table;
  }
};

TEST_F(GridEditTest, EnterMovesDownAndATypedValueIsStoredFormatted) {
  GridWindow table = Amounts();
  // Enter goes from row 1 to 2, where 12.5 is stored, and the next Enter goes to row 3. Right
  // moves to column 2, -3 is stored there, and the last Enter ends on row 4.
  Type("\r12.5\r\0M-3\r"s);
  EXPECT_THROW(RunGrid(table, RunMode::kEdit), platform::KeysExhausted);
  EXPECT_EQ(table.text(1, 1), "     0.00") << "Enter moves down without changing the cell";
  EXPECT_EQ(table.text(2, 1), "    12.50") << "FormatDecimal in width 6";
  EXPECT_EQ(table.text(3, 2), "    -3.00");
  EXPECT_EQ(table.row, 4);
  EXPECT_EQ(table.col, 2);
  EXPECT_EQ(ScreenAt(kFirstRow + 1, 10, 9), "    12.50");
  EXPECT_EQ(AttrAt(kFirstRow + 1, 10), 0x70) << "style 5 cells are reverse";
  EXPECT_EQ(AttrAt(kFirstRow + 3, 20), 0x0F) << "the current cell is bright";
}

TEST_F(GridEditTest, ACellTypedIntoIsEditedEvenWithTheValueItShowed) {
  GridWindow table = Amounts();
  // Row 1 retyped as shown, row 2 passed with Enter, row 3 typed and then erased.
  Type("0\r\r5\b\r\x1b"s);
  RunGrid(table, RunMode::kEdit);
  EXPECT_EQ(table.text(1, 1), "     0.00");
  using Cell = std::pair<int, int>;
  // Each pair is row and column. The extra parentheses keep the macro from splitting its arguments
  // at the commas inside the braces.
  EXPECT_EQ(table.edited, (std::set<Cell>{{1, 1}})) << "an edit that leaves nothing is none";
}

TEST_F(GridEditTest, TableKeysEndTheFormOnlyAsTheFirstKey) {
  GridWindow table = Amounts("103400");
  // The first Tab comes while -1 is being typed and is dropped. Enter stores the value and moves
  // to row 2, where the second Tab is the first key and ends the run.
  Type("-1\t\r\t"s);
  GridResult left = RunGrid(table, RunMode::kEdit);
  EXPECT_EQ(table.text(1, 1), "    -1.00")
      << "a minus sign starts a value; Tab inside it is no key";
  EXPECT_EQ(left.key, "TAB");
  EXPECT_EQ(left.row, 2);
}

// Mode 3: what an edit leaves is looked for from the first row; an edit that
// leaves nothing looks for nothing and moves down one row, as in mode 1.
TEST_F(GridEditTest, EditAndFindLooksForWhatTheEditLeft) {
  struct Case {
    const char* what;
    int start_row;
    std::string keys;
    int row;
    std::string fruits[4];
  };
  const Case cases[] = {
      {"found in an earlier row", 3, "B\r", 2, {"APPLE   ", "BANANA  ", "B       ", "DATE    "}},
      {"ended empty", 2, "X\b\r", 3, {"APPLE   ", "BANANA  ", "CHERRY  ", "DATE    "}},
      {"ended empty on the last row",
       4,
       "X\b\r",
       4,
       {"APPLE   ", "BANANA  ", "CHERRY  ", "DATE    "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridWindow list({
        .layout = GridLayout::kTitled,
        .style = GridStyle::kDouble,
        .line_row = 5,
        .left = 10,
        .last_row = 4,
        .formats_by = FormatsBy::kColumn,
        .formats = {CellFormat{"A", 8, 0, Justify::kLeft}},
    });
    list.text.FillColumn(1, {"Fruit   ", "APPLE   ", "BANANA  ", "CHERRY  ", "DATE    "});
    list.row = c.start_row;
    Type(c.keys);
    // In the first case "B" replaces CHERRY on row 3. The search from row 1 meets BANANA on row 2
    // before it comes to the edited row, so the highlight goes up to 2.
    EXPECT_THROW(RunGrid(list, RunMode::kEditFind), platform::KeysExhausted);
    EXPECT_EQ(list.row, c.row);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(list.text(r, 1), c.fruits[r - 1]) << "row " << r;
  }
}

TEST_F(GridEditTest, CellsBeginningWith01hAreNotEdited) {
  for (RunMode mode : {RunMode::kEdit, RunMode::kEditFind}) {
    GridWindow table = Amounts();
    table.text(1, 1) = "\x01        ";
    // In an ordinary cell the 5 would start a value; here it changes nothing and Esc ends the run.
    Type("5\x1b");
    RunGrid(table, mode);
    EXPECT_EQ(table.text(1, 1), "\x01        ") << static_cast<int>(mode);
  }
}

TEST_F(GridEditTest, DividersAndHeadingsOfAColumnTable) {
  GridWindow table = Amounts();
  RunGrid(table, RunMode::kDrawOnly);
  // Columns at 10 and 20; the divider column 19 joins the title box and the frame.
  EXPECT_EQ(ScreenAt(4, 10, 9), "Amount   ") << "headings are left-justified";
  EXPECT_EQ(CharAt(3, 19), 194) << "top tee";
  EXPECT_EQ(CharAt(4, 19), 179);
  EXPECT_EQ(CharAt(5, 19), 197) << "cross on the shared line";
  EXPECT_EQ(CharAt(kFirstRow, 19), 179) << "odd style: single divider";
  EXPECT_EQ(CharAt(10, 19), 193) << "bottom tee";
  EXPECT_EQ(AttrAt(3, 9), 0x70) << "style 5 frames are reverse";
}

TEST_F(GridTest, LabelColumnForms) {
  // left is the column of the values. The labels are as wide as their heading, ten columns, with
  // one blank after them, so they begin at 75 - 1 - 10 = 64 and the frame at 63. The three-column
  // values end at 77, before the right side at 78.
  GridWindow form({
      .layout = GridLayout::kLabels,
      .style = GridStyle::kSingleReverse,
      .line_row = 5,
      .left = 75,
      .last_row = 2,
  });
  form.text.FillColumn(0, {"SETTINGS  ", "Use Printer?", "Copies"});
  form.text.FillColumn(1, {"   ", "Y  ", "  1"});
  RunGrid(form, RunMode::kDrawOnly);
  EXPECT_EQ(form.text(2, 0), "    Copies") << "labels right-justified to the heading and kept";
  EXPECT_EQ(ScreenAt(kFirstRow + 1, 64, 14), "    Copies   1");
  EXPECT_EQ(ScreenAt(4, 64, 11), "SETTINGS   ");
  EXPECT_EQ(CharAt(3, 63), 218);
  EXPECT_EQ(CharAt(3, 78), 191);
}

TEST_F(GridTest, MenuBarWithoutFrame) {
  // Without a frame, line_row 0 puts the labels on screen row 1. They are ten wide with one column
  // between them and so start at 2, 13 and 24.
  GridWindow bar({
      .layout = GridLayout::kUnframed,
      .style = GridStyle::kSingleReverse,
      .line_row = 0,
      .left = 2,
      .last_col = 3,
  });
  const char* labels[] = {"  Daily   ", "  File    ", "   Exit   "};
  for (int c = 1; c <= 3; ++c) bar.text(0, c) = bar.text(1, c) = labels[c - 1];
  bar.col = 3;
  RunGrid(bar, RunMode::kDrawOnly);
  EXPECT_EQ(ScreenAt(1, 2, 32), "  Daily      File        Exit   ");
  EXPECT_EQ(AttrAt(1, 2), 0x70);
  EXPECT_EQ(AttrAt(1, 24), 0x0F) << "the current label bright";
  EXPECT_EQ(bar.drawn.cell_col, 24);
}

TEST_F(GridTest, FreeMemoryDiagnosticKeepsTheWindowRunning) {
  GridWindow list = List(3, 3, false);
  Type("!\x1b");
  EXPECT_EQ(RunGrid(list, RunMode::kPick).row, 0);
  std::string row1 = testing_support::ScreenRow(1);
  // A blank row comes back as an empty text, so the size is asserted before row1[0] is read.
  ASSERT_GE(row1.size(), 8u);
  EXPECT_EQ(row1[0], ' ');
  EXPECT_GT(std::stoll(row1.substr(1)), 0);
  EXPECT_NE(row1.find(" Bytes"), std::string::npos) << row1;
}

TEST_F(GridTest, ShortMasksAreCompletedWithTheDefaultTail) {
  GridWindow list = List(3, 3, false);
  list.settings.key_tables = "1";
  Type("\0P\r"s);
  GridResult chosen = RunGrid(list, RunMode::kPick);
  EXPECT_EQ(chosen.row, 2) << "the arrows of table 7 work under a mask of \"1\"";
  EXPECT_EQ(chosen.key, "CR");
}

}  // namespace

#include "toolkit/grid.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/boxes.h"

namespace {

using namespace std::string_literals;
using testing_support::AttrAt;
using testing_support::ScreenAt;
using namespace toolkit;

int CharAt(int row, int col) {
  return platform::Video().CharAt(row, col);
}

class GridTest : public testing_support::ToolkitTest {
 protected:
  // A one-column list of rows "Row   1" .. "Row  30", the first shown rows of it
  // on the screen, single-spaced, under a title box on rows 3 to 5, from column 10.
  void List(int rows, int shown, bool scroll) {
    GridText.Reset(rows + 1, 2);
    GridText(0, 1) = "Title   ";
    for (int r = 1; r <= rows; ++r) {
      std::string number = std::to_string(r);
      GridText(r, 1) = "Row " + std::string(3 - number.size(), ' ') + number + " ";
    }
    GridRowFirst = GridTopRow = 1;
    GridRowLast = rows;
    GridBottomRow = shown;
    GridColFirst = GridColLast = GridLeftCol = GridRightCol = 1;
    GridRow = GridCol = 1;
    GridKind = 1;
    GridStyle = 0;
    GridSpacing = 1;
    GridSpecBy = 1;
    GridLineRow = 5;
    GridLeft = 10;
    GridScroll = scroll;
    GridAutoPick = false;
    GridBarLink = false;
  }

  // Screen row of the first shown table row in List().
  static constexpr int kFirstRow = 6;
};

TEST_F(GridTest, OptionMenuGeometryAndTypeAheadPick) {
  GridText.Reset(3, 2);
  GridText(0, 1) = "Print Account Summary           ";
  GridText(1, 1) = "1  Print Everyone               ";
  GridText(2, 1) = "2  Print for Billing Cycle Code ";
  GridRowFirst = GridTopRow = 1;
  GridRowLast = GridBottomRow = 2;
  GridColFirst = GridColLast = GridLeftCol = GridRightCol = 1;
  GridKind = 1;
  GridStyle = 0;
  GridSpacing = 2;
  GridSpecBy = 1;
  GridLineRow = 6;
  GridLeft = 2;
  GridScroll = false;
  GridAutoPick = true;
  GridRow = GridCol = 1;
  KeyTableMask = "1";
  Type("2");
  EXPECT_EQ(RunGrid(0), 2) << "mode 0 runs as 2";

  // Title box rows 4..6, data frame rows 6..10 joined under it, columns 1..34.
  EXPECT_EQ(CharAt(4, 1), 201);
  EXPECT_EQ(CharAt(4, 34), 187);
  EXPECT_EQ(CharAt(6, 1), 204);
  EXPECT_EQ(CharAt(6, 34), 185);
  EXPECT_EQ(CharAt(10, 1), 200);
  EXPECT_EQ(CharAt(10, 34), 188);
  EXPECT_EQ(CharAt(8, 1), 186);
  EXPECT_EQ(AttrAt(4, 1), 0x02) << "frames in normal colour";
  EXPECT_EQ(ScreenAt(5, 2, 32), GridText(0, 1));
  EXPECT_EQ(AttrAt(5, 2), 0x0F) << "title bright";
  EXPECT_EQ(ScreenAt(7, 2, 32), GridText(1, 1));
  EXPECT_EQ(ScreenAt(9, 2, 32), GridText(2, 1));
  EXPECT_EQ(ScreenAt(8, 2, 32), std::string(32, ' ')) << "spacing 2 leaves a blank line";

  EXPECT_EQ(GridRow, 2);
  EXPECT_EQ(EntryText, "2");
  EXPECT_EQ(AttrAt(9, 2), 0x70) << "the chosen item stays highlighted";
  EXPECT_EQ(AttrAt(7, 2), 0x0F);
  EXPECT_EQ(platform::Video().cursor_start, 12) << "the cursor shows again";
}

TEST_F(GridTest, EscEndsEveryModeWithRowZero) {
  for (int mode : {1, 2, 3, 4}) {
    List(5, 5, false);
    GridRow = 3;
    Type("\x1b");
    RunGrid(mode);
    EXPECT_EQ(GridRow, 0) << mode;
    EXPECT_EQ(EntryText, "ESC") << mode;
  }
}

TEST_F(GridTest, ArrowsMoveTheHighlightAndStopAtTheShownRowsWithoutScrolling) {
  List(5, 5, false);
  Type(
      "\0P\0P\0H"s
      "\0P\0P\0P\0P\0P"s
      "\0Q"s);
  RunGrid(2);
  EXPECT_EQ(GridRow, 5) << "Down on the last shown row keeps it there";
  EXPECT_EQ(EntryText, "PGDN") << "PgDn ends a window that does not scroll";
  EXPECT_EQ(AttrAt(kFirstRow + 4, 10), 0x70);
  EXPECT_EQ(AttrAt(kFirstRow + 1, 10), 0x0F) << "the highlight left the rows it passed";
}

TEST_F(GridTest, PagingThirtyRowsTenAtATime) {
  List(30, 10, true);
  GridRow = 3;
  Type("\0Q\x1b"s);
  RunGrid(2);
  EXPECT_EQ(GridTopRow, 11);
  EXPECT_EQ(GridBottomRow, 20);
  EXPECT_EQ(ScreenAt(kFirstRow, 10, 8), "Row  11 ");
  EXPECT_EQ(ScreenAt(kFirstRow + 9, 10, 8), "Row  20 ");

  List(30, 10, true);
  GridRow = 3;
  Type("\0Q"s);
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridRow, 13);
  EXPECT_EQ(AttrAt(kFirstRow + 2, 10), 0x70) << "row 13 is current, third on the page";

  Type("\0I\0I"s);
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridTopRow, 1);
  EXPECT_EQ(GridRow, 1) << "PgUp near the top goes to the first row";
}

TEST_F(GridTest, PagingTwentyRowsReachesTheLastPage) {
  List(20, 10, true);
  GridRow = 3;
  Type("\0Q"s);
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridTopRow, 11);
  EXPECT_EQ(GridBottomRow, 20);
  EXPECT_EQ(GridRow, 20);
  EXPECT_EQ(AttrAt(kFirstRow + 9, 10), 0x70);

  Type("\0Q\0P"s);
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridRow, 20) << "a further PgDn or Down keeps the highlight on the last row";
  EXPECT_EQ(GridTopRow, 11);
}

TEST_F(GridTest, DownPastTheLastShownRowScrollsByOne) {
  List(12, 10, true);
  GridRow = 10;
  Type("\0P"s);
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridTopRow, 2);
  EXPECT_EQ(GridRow, 11);
  EXPECT_EQ(ScreenAt(kFirstRow, 10, 8), "Row   2 ");
  EXPECT_EQ(AttrAt(kFirstRow + 9, 10), 0x70);
}

TEST_F(GridTest, TypeAheadBringsTheFoundRowIntoView) {
  List(30, 10, true);
  GridText(25, 1) = "Zebra   ";
  Type("z");
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridRow, 25);
  EXPECT_EQ(GridBottomRow, 25);
  EXPECT_EQ(GridTopRow, 16);
  EXPECT_EQ(ScreenAt(kFirstRow + 9, 10, 8), "Zebra   ");

  Type("q");
  EXPECT_THROW(RunGrid(2), platform::KeysExhausted);
  EXPECT_EQ(GridRow, 25) << "a character that begins no row changes nothing";
}

TEST_F(GridTest, LeavingAPullDownSideways) {
  List(4, 4, false);
  GridKind = 0;
  GridBarLink = true;
  GridBarItem = 3;
  Type("\0M"s);
  RunGrid(0);
  EXPECT_EQ(GridBarItem, 4);
  EXPECT_FALSE(GridBarLink);
  EXPECT_EQ(EntryText, "RHT");

  GridBarLink = true;
  Type("\0K"s);
  RunGrid(0);
  EXPECT_EQ(GridBarItem, 3);

  GridBarLink = true;
  Type("\0P\0P\0H\r"s);
  RunGrid(0);
  EXPECT_EQ(GridRow, 2);
  EXPECT_EQ(EntryText, "CR") << "Enter chooses";
  EXPECT_TRUE(GridBarLink);
}

TEST_F(GridTest, HeldModeMovesNothingButLeavesABar) {
  List(4, 4, false);
  GridRow = 2;
  GridBarLink = true;
  GridBarItem = 5;
  Type("\0M\0Q\r\0H"s);
  RunGrid(4);
  EXPECT_EQ(GridRow, 2);
  EXPECT_EQ(GridBarItem, 4);
  EXPECT_FALSE(GridBarLink);
}

class GridEditTest : public GridTest {
 protected:
  // A table of two columns of amounts, field spec "F", 5, 2, right-justified.
  void Amounts() {
    List(4, 4, false);
    GridText(0, 1) = "  Amount ";
    GridText(0, 2) = "  Amount ";
    for (int r = 1; r <= 4; ++r) GridText(r, 1) = GridText(r, 2) = "     0.00";
    GridColLast = GridRightCol = 2;
    GridKind = 2;
    GridStyle = 5;
    GridSpecBy = 2;
    GridSpec.Reset(3, 4);
    for (int c = 1; c <= 2; ++c) {
      GridSpec(c, 1) = "F";
      GridSpec(c, 2) = "5";
      GridSpec(c, 3) = "2";
      GridSpec(c, 4) = "R";
    }
  }
};

TEST_F(GridEditTest, EnterMovesDownAndATypedValueIsStoredFormatted) {
  Amounts();
  Type("\r12.5\r\0M-3\r"s);
  EXPECT_THROW(RunGrid(1), platform::KeysExhausted);
  EXPECT_EQ(GridText(1, 1), "     0.00") << "Enter moves down without changing the cell";
  EXPECT_EQ(GridText(2, 1), "    12.50") << "FormatDecimal in width 6";
  EXPECT_EQ(GridText(3, 2), "    -3.00");
  EXPECT_EQ(GridRow, 4);
  EXPECT_EQ(GridCol, 2);
  EXPECT_EQ(ScreenAt(kFirstRow + 1, 10, 9), "    12.50");
  EXPECT_EQ(AttrAt(kFirstRow + 1, 10), 0x70) << "style 5 cells are reverse";
  EXPECT_EQ(AttrAt(kFirstRow + 3, 20), 0x0F) << "the current cell is bright";
}

TEST_F(GridEditTest, TableKeysEndTheFormOnlyAsTheFirstKey) {
  Amounts();
  KeyTableMask = "103400";
  Type("-1\t\r\t"s);
  RunGrid(1);
  EXPECT_EQ(GridText(1, 1), "    -1.00") << "a minus sign starts a value; Tab inside it is no key";
  EXPECT_EQ(EntryText, "TAB");
  EXPECT_EQ(GridRow, 2);
}

TEST_F(GridEditTest, CellsBeginningWith01hAreNotEdited) {
  for (int mode : {1, 3}) {
    Amounts();
    GridText(1, 1) = "\x01        ";
    Type("5\x1b");
    RunGrid(mode);
    EXPECT_EQ(GridText(1, 1), "\x01        ") << mode;
  }
}

TEST_F(GridEditTest, DividersAndHeadingsOfAColumnTable) {
  Amounts();
  RunGrid(5);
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
  List(2, 2, false);
  GridKind = 3;
  GridStyle = 5;
  GridLeft = 75;
  GridText(0, 0) = "SETTINGS  ";
  GridText(0, 1) = "   ";
  GridText(1, 0) = "Use Printer?";
  GridText(2, 0) = "Copies";
  GridText(1, 1) = "Y  ";
  GridText(2, 1) = "  1";
  RunGrid(5);
  EXPECT_EQ(GridText(2, 0), "    Copies") << "labels right-justified to the heading and kept";
  EXPECT_EQ(ScreenAt(kFirstRow + 1, 64, 14), "    Copies   1");
  EXPECT_EQ(ScreenAt(4, 64, 11), "SETTINGS   ");
  EXPECT_EQ(CharAt(3, 63), 218);
  EXPECT_EQ(CharAt(3, 78), 191);
}

TEST_F(GridTest, MenuBarWithoutFrame) {
  GridText.Reset(2, 8);
  const char* labels[] = {"  Daily   ", "  File    ", "   Exit   "};
  for (int c = 1; c <= 3; ++c) GridText(0, c) = GridText(1, c) = labels[c - 1];
  GridRowFirst = GridTopRow = GridBottomRow = GridRowLast = 1;
  GridColFirst = GridLeftCol = 1;
  GridColLast = GridRightCol = 3;
  GridKind = -1;
  GridStyle = 5;
  GridLeft = 2;
  GridLineRow = 0;
  GridRow = 1;
  GridCol = 3;
  RunGrid(5);
  EXPECT_EQ(ScreenAt(1, 2, 32), "  Daily      File        Exit   ");
  EXPECT_EQ(AttrAt(1, 2), 0x70);
  EXPECT_EQ(AttrAt(1, 24), 0x0F) << "the current label bright";
  EXPECT_EQ(GridCellCol, 24);
}

TEST_F(GridTest, FreeMemoryDiagnosticKeepsTheWindowRunning) {
  List(3, 3, false);
  Type("!\x1b");
  RunGrid(2);
  EXPECT_EQ(GridRow, 0);
  std::string row1 = testing_support::ScreenRow(1);
  ASSERT_GE(row1.size(), 8u);
  EXPECT_EQ(row1[0], ' ');
  EXPECT_GT(std::stoll(row1.substr(1)), 0);
  EXPECT_NE(row1.find(" Bytes"), std::string::npos) << row1;
}

TEST_F(GridTest, ShortMasksAreCompletedWithTheDefaultTail) {
  List(3, 3, false);
  KeyTableMask = "1";
  Type("\0P\r"s);
  RunGrid(2);
  EXPECT_EQ(GridRow, 2) << "the arrows of table 7 work under a mask of \"1\"";
  EXPECT_EQ(EntryText, "CR");
  EXPECT_EQ(KeyTableMask, "");
}

}  // namespace

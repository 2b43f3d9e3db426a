/*
 * Checks the toolkit's screen calls by drawing on a headless 25 by 80 display and reading back
 * characters, attribute bytes, the cursor and the bell count. Positions passed in count from 1.
 * The drawing calls and the checks meet in the video state that platform::Video() returns, and a
 * cell not yet drawn on is expected to hold attribute 0x02.
 */
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include "platform/terminal/headless.h"
#include "platform/video/video.h"
#include "tests/support/screen_text.h"

namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using toolkit::Color;

class ScreenTest : public ::testing::Test {
 protected:
  platform::HeadlessDisplay display_;
  // Must stay declared after display_: members are initialised in declaration order, and this
  // pointer is taken from it.
  platform::HeadlessBackend* headless_ = &display_.keys();
};

TEST_F(ScreenTest, ColourTableByLowByte) {
  const int expected[] = {0x02, 0x0F, 0x70, 0x01, 0x09, 0x82, 0xF0, 0x81, 0x8A, 0x89, 0x00};
  for (int colour = 0; colour <= 10; ++colour) {
    EXPECT_EQ(toolkit::ColorAttribute(static_cast<Color>(colour)), expected[colour]) << colour;
  }
  // 0x102 has low byte 2, so it gives the same 0x70 as entry 2; -1 has low byte 0xFF, outside the
  // table, and gives 0x00.
  EXPECT_EQ(toolkit::ColorAttribute(static_cast<Color>(0x102)), 0x70) << "only the low byte counts";
  EXPECT_EQ(toolkit::ColorAttribute(static_cast<Color>(-1)), 0x00);
}

TEST_F(ScreenTest, PrintAtColoursTheCellsAndLeavesTheCursorAfterTheText) {
  toolkit::PrintColor(5, 10, "Hello", Color::kReverse);
  EXPECT_EQ(ScreenAt(5, 10, 5), "Hello");
  for (int col = 10; col < 15; ++col) EXPECT_EQ(AttrAt(5, col), 0x70);
  EXPECT_EQ(AttrAt(5, 15), 0x02);
  EXPECT_EQ(platform::Video().cursor_row, 5);
  EXPECT_EQ(platform::Video().cursor_col, 15);

  toolkit::PrintAt(7, 3, "");
  EXPECT_EQ(platform::Video().cursor_col, 3) << "an empty text only moves the cursor";
}

TEST_F(ScreenTest, BellSoundsAndTheRestShiftsLeft) {
  toolkit::PrintColor(3, 1, "AB\aCD", Color::kBright);
  EXPECT_EQ(headless_->bells(), 1);
  EXPECT_EQ(ScreenAt(3, 1, 5), "ABCD ");
  EXPECT_EQ(AttrAt(3, 5), 0x0F) << "the fifth cell is blanked in the current colour";
  // The bell still counts towards the cursor: five characters from column 1 end at 6, though only
  // four cells show letters.
  EXPECT_EQ(platform::Video().cursor_col, 6);
}

TEST_F(ScreenTest, WriteColorKeepsTheCurrentColour) {
  toolkit::SetColor(Color::kBright);
  toolkit::WriteColor(2, 2, "x", Color::kReverse);
  EXPECT_EQ(AttrAt(2, 2), 0x70);
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x0F);
}

TEST_F(ScreenTest, ClearsAlwaysLeaveAttribute02) {
  toolkit::SetColor(Color::kReverse);
  for (int row = 1; row <= 25; ++row) toolkit::PrintAt(row, 1, std::string(80, 'x'));
  toolkit::ClearBlock(2, 3, 4, 5);
  // Both this span and the row count below run over the edge: columns 75 to 80 are blanked, and
  // rows 24 and 25.
  toolkit::ClearSpan(10, 75, 20);
  toolkit::ClearRows(24, 5);
  for (int row = 2; row <= 4; ++row) {
    for (int col = 3; col <= 5; ++col) {
      EXPECT_EQ(AttrAt(row, col), 0x02);
      EXPECT_EQ(ScreenAt(row, col, 1), " ");
    }
  }
  EXPECT_EQ(AttrAt(2, 6), 0x70);
  EXPECT_EQ(ScreenAt(10, 74, 7), "x      ");
  EXPECT_EQ(AttrAt(25, 80), 0x02);
  EXPECT_EQ(AttrAt(23, 80), 0x70);
  toolkit::ClearToEnd(1, 1);
  EXPECT_EQ(AttrAt(1, 1), 0x02);
}

TEST_F(ScreenTest, TextPastColumn80GoesOnInTheNextRow) {
  toolkit::PrintColor(1, 79, "abcd", Color::kReverse);
  EXPECT_EQ(ScreenAt(1, 79, 2), "ab");
  EXPECT_EQ(ScreenAt(2, 1, 2), "cd");
  EXPECT_EQ(AttrAt(2, 1), 0x02) << "only the cells of the first row are coloured";
  toolkit::PrintAt(25, 79, "wxyz");  // past the end of the buffer: cut off
  EXPECT_EQ(ScreenAt(25, 79, 2), "wx");
}

TEST_F(ScreenTest, WholeScreenBlockIsHeaderAnd4000Bytes) {
  toolkit::PrintColor(1, 1, "T", Color::kReverse);
  std::string buffer(4000, ' ');
  int top = 1, left = 1, bottom = 25, right = 80;
  toolkit::ScreenBlock(top, left, bottom, right, buffer);
  // The 12 bytes are four numbers, each three wide and counted from 0; the 4000 are 25 * 80 cells
  // of character, then attribute. The coordinates passed in are changed to count from 0 too.
  ASSERT_EQ(buffer.size(), 12u + 4000u);
  EXPECT_EQ(buffer.substr(0, 12), "  0  0 24 79");
  EXPECT_EQ(buffer.substr(12, 4), std::string("T\x70 \x02", 4));
  EXPECT_EQ(top, 0);
  EXPECT_EQ(right, 79);
}

TEST_F(ScreenTest, SavedWindowComesBackExactly) {
  toolkit::PrintColor(5, 10, "keep me", Color::kBright);
  toolkit::SaveWindow(3, 5, 10, 6, 20);
  toolkit::SetColor(Color::kReverse);
  toolkit::PrintAt(5, 1, std::string(40, '#'));
  toolkit::RestoreWindow(3);
  EXPECT_EQ(ScreenAt(5, 10, 11), "keep me    ");
  EXPECT_EQ(AttrAt(5, 10), 0x0F);
  // "keep me" fills columns 10 to 16, so column 17 was still undrawn when the window was saved.
  EXPECT_EQ(AttrAt(5, 17), 0x02);
  EXPECT_EQ(ScreenAt(5, 1, 9), "#########") << "outside the window stays";
  EXPECT_EQ(ScreenAt(5, 21, 3), "###");
}

TEST_F(ScreenTest, CentringRoundsTheHalfColumnUp) {
  toolkit::PrintCentered(22, "Select Option", Color::kReverse);
  // (80 - 13) / 2 is 33.5, rounded up to column 34; two letters give exactly 39.
  EXPECT_EQ(ScreenAt(22, 34, 13), "Select Option");
  toolkit::PrintCentered(23, "ab", Color::kReverse);
  EXPECT_EQ(ScreenAt(23, 39, 2), "ab");
}

}  // namespace

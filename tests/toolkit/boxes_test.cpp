/*
 * Draws boxes, dividers and prompts on the headless screen and reads single cells back as code
 * page 437 numbers and attributes. The style and colour set with SetBoxStyle and SetColor stay in
 * force for later calls, so the frame and divider tests set the style before they draw. The prompt
 * tests type their keys before the call that reads them.
 */
#include "toolkit/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video/video.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/grid.h"

namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using toolkit::BoxPiece;
using toolkit::Color;
using toolkit::FrameTop;
using toolkit::LineStyle;

int CharAt(int row, int col) {
  return platform::Video().CharAt(row, col);
}

class BoxesTest : public testing_support::ToolkitTest {};

TEST_F(BoxesTest, GridStylesAboveThreeGiveTheSameLines) {
  using toolkit::GridStyle;
  for (GridStyle style :
       {GridStyle::kSingle, GridStyle::kSingleReverse, GridStyle::kSingleReverseTitle}) {
    // Double lines are loaded first, so that a style that loaded nothing would leave 201 at the
    // corner instead of 218.
    toolkit::SetBoxStyle(LineStyle::kDouble);
    toolkit::SetBoxStyle(toolkit::LinesOf(style));
    EXPECT_EQ(toolkit::BoxChar(BoxPiece::kTopLeft), 218) << static_cast<int>(style);
    EXPECT_EQ(toolkit::BoxChar(BoxPiece::kCross), 197) << static_cast<int>(style);
  }
  toolkit::SetBoxStyle(static_cast<LineStyle>(14));
  EXPECT_EQ(toolkit::BoxChar(BoxPiece::kTopLeft), 218)
      << "a number outside the table loads nothing";
  toolkit::SetBoxStyle(toolkit::LinesOf(GridStyle::kDoubleHorizontalReverse));
  EXPECT_EQ(toolkit::BoxChar(BoxPiece::kHorizontal), 205);
  EXPECT_EQ(toolkit::BoxChar(BoxPiece::kVertical), 179);
}

TEST_F(BoxesTest, FramesClearTheirInsideAndJoinedFramesHaveTees) {
  toolkit::PrintAt(3, 3, "xxxx");
  toolkit::SetBoxStyle(LineStyle::kDouble);
  toolkit::SetColor(Color::kReverse);
  // The numbers are top, left, bottom and right, so the corners lie in rows 2 and 5, columns 2 and
  // 8. A joined top has tees that also point upward, 204 and 185, where kCorners gives 201 and
  // 187.
  toolkit::BoxFrame(2, 2, 5, 8, FrameTop::kJoined);
  EXPECT_EQ(CharAt(2, 2), 204);
  EXPECT_EQ(CharAt(2, 8), 185);
  EXPECT_EQ(CharAt(2, 5), 205);
  EXPECT_EQ(CharAt(4, 2), 186);
  EXPECT_EQ(CharAt(5, 2), 200);
  EXPECT_EQ(CharAt(5, 8), 188);
  EXPECT_EQ(AttrAt(2, 2), 0x70) << "outline in the current colour";
  EXPECT_EQ(ScreenAt(3, 3, 5), "     ");
  EXPECT_EQ(AttrAt(3, 3), 0x02) << "inside cleared with 02h";

  toolkit::BoxFrame(10, 10, 12, 12, FrameTop::kCorners);
  EXPECT_EQ(CharAt(10, 10), 201);
  EXPECT_EQ(CharAt(10, 12), 187);
}

TEST_F(BoxesTest, DrawFrameColourConcernsOneFrame) {
  toolkit::SetBoxStyle(LineStyle::kSingle);
  toolkit::SetColor(Color::kReverse);
  // Reverse is the current colour here, yet the frame comes out in 02h: DrawFrame goes by its own
  // colour argument.
  toolkit::DrawFrame(1, 1, 3, 3, FrameTop::kCorners);
  EXPECT_EQ(AttrAt(1, 1), 0x02) << "normal colour by default";

  toolkit::DrawFrame(5, 1, 7, 3, FrameTop::kCorners, Color::kReverse);
  EXPECT_EQ(AttrAt(5, 1), 0x70) << "the colour given";
  toolkit::DrawFrame(9, 1, 11, 3, FrameTop::kCorners);
  EXPECT_EQ(AttrAt(9, 1), 0x02) << "the next frame is normal again";
}

TEST_F(BoxesTest, DividerPieces) {
  using toolkit::DividerKind;
  toolkit::SetBoxStyle(LineStyle::kSingle);
  struct Case {
    DividerKind kind;
    const char* pieces;  // one per cell: t top tee, | line, b bottom tee, . untouched
  } cases[] = {
      {DividerKind::kEndTee, "b...."},
      {DividerKind::kLine, "||||."},
      {DividerKind::kLineAndEndTee, "|||b."},
      {DividerKind::kStartTee, "t...."},
      {DividerKind::kBothTees, "t..b."},
      {DividerKind::kStartTeeAndLine, "t|||."},
      {DividerKind::kStartTeeLineEndTee, "t||b."},
  };
  for (const Case& c : cases) {
    // Each case needs a blank screen, or pieces left by the case before would stand in cells
    // expected to be untouched.
    platform::InstallHeadless();
    // Length 4 puts the end tee in cell 3, at row 5 or column 5; the fifth cell shows that nothing
    // is drawn past it. kEndTee alone puts its tee in the start cell.
    toolkit::DrawVDivider(2, 5, 4, c.kind);
    toolkit::DrawHDivider(10, 2, 4, c.kind);
    for (int i = 0; i < 5; ++i) {
      char piece = c.pieces[i];
      int vertical = piece == 't' ? 194 : piece == '|' ? 179 : piece == 'b' ? 193 : ' ';
      int horizontal = piece == 't' ? 195 : piece == '|' ? 196 : piece == 'b' ? 180 : ' ';
      int kind = static_cast<int>(c.kind);
      EXPECT_EQ(CharAt(2 + i, 5), vertical) << "kind " << kind << " cell " << i;
      EXPECT_EQ(CharAt(10, 2 + i), horizontal) << "kind " << kind << " cell " << i;
    }
  }
  toolkit::PutBoxCross(20, 20);
  toolkit::PutBoxCorner(20, 21, toolkit::Corner::kBottomLeft);
  toolkit::PutBoxCorner(20, 22, toolkit::Corner::kTopLeft);
  toolkit::PutBoxCorner(20, 23, toolkit::Corner::kTopRight);
  toolkit::PutBoxCorner(20, 24, toolkit::Corner::kBottomRight);
  EXPECT_EQ(ScreenAt(20, 20, 5), "\xc5\xc0\xda\xbf\xd9");
}

TEST_F(BoxesTest, AskBoxGeometry) {
  Type("\x1b");
  // The prompt's 24 characters with a blank on each side take columns 20 to 45. Two columns
  // further the field starts at 48, and the right edge stands at 48 + 1 + 2 = 51. The frame's rows
  // are those just above and below.
  toolkit::Entry answer =
      toolkit::AskBox("Enter Billing Cycle Code", 10, 20, "A", 1, 0, {.key_tables = "1"});
  EXPECT_EQ(answer.key, "ESC");
  EXPECT_EQ(CharAt(9, 19), 201);
  EXPECT_EQ(CharAt(9, 51), 187);
  EXPECT_EQ(CharAt(11, 19), 200);
  EXPECT_EQ(CharAt(11, 51), 188);
  EXPECT_EQ(CharAt(9, 52), ' ');
  EXPECT_EQ(ScreenAt(10, 20, 26), " Enter Billing Cycle Code ");
  EXPECT_EQ(AttrAt(10, 20), 0x70);
  EXPECT_EQ(AttrAt(10, 45), 0x70);
  EXPECT_EQ(AttrAt(10, 46), 0x02);
  EXPECT_EQ(ScreenAt(10, 48, 1), "_");
  EXPECT_EQ(AttrAt(9, 19), 0x02) << "double lines in normal colour";
}

TEST_F(BoxesTest, AskBoxAnswer) {
  const std::string prompt = "Copy Controls to which Station # (1 - 12) ";
  Type("12");
  EXPECT_EQ(toolkit::AskBox(prompt, 15, 25, "PI", 2, 0).text, "12");
  // The prompt has 42 characters, so the field starts at 25 + 42 + 4 = 71; being two long, it puts
  // the frame at 75.
  int field = 25 + static_cast<int>(prompt.size()) + 4;
  EXPECT_EQ(ScreenAt(15, field - 2, 4), "  12") << "the field two columns after the prompt";
  EXPECT_EQ(CharAt(15, field + 4), 186) << "the frame four columns after the field";
}

TEST_F(BoxesTest, AskStatusLine) {
  // A row full of x shows which columns are left alone: 1, 79 and 80 keep theirs, while the
  // question starts at 2 and the answer stands at 16.
  toolkit::PrintAt(25, 1, std::string(80, 'x'));
  Type("Y");
  EXPECT_EQ(toolkit::AskStatusLine("Save Changes?", "L", 1, 0).text, "Y");
  EXPECT_EQ(ScreenAt(25, 1, 18), "xSave Changes? Y  ");
  EXPECT_EQ(AttrAt(25, 2), 0x0F);
  EXPECT_EQ(ScreenAt(25, 79, 2), "xx") << "columns 2..78 only are cleared";
}

}  // namespace

#include "toolkit/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;

int CharAt(int row, int col) {
  return platform::Video().CharAt(row, col);
}

class BoxesTest : public testing_support::ToolkitTest {};

TEST_F(BoxesTest, StyleNumbersAboveThreeGiveTheSameLines) {
  for (int style : {1, 5, 9}) {
    toolkit::SetBoxStyle(0);
    toolkit::SetBoxStyle(style);
    EXPECT_EQ(toolkit::BoxChar(3), 218) << style;
    EXPECT_EQ(toolkit::BoxChar(11), 197) << style;
  }
  toolkit::SetBoxStyle(14);
  EXPECT_EQ(toolkit::BoxChar(3), 218) << "a number outside the table loads nothing";
  toolkit::SetBoxStyle(7);
  EXPECT_EQ(toolkit::BoxChar(2), 205);
  EXPECT_EQ(toolkit::BoxChar(4), 179);
}

TEST_F(BoxesTest, FramesClearTheirInsideAndJoinedFramesHaveTees) {
  toolkit::PrintAt(3, 3, "xxxx");
  toolkit::SetBoxStyle(0);
  toolkit::SetColor(2);
  toolkit::BoxFrame(2, 2, 5, 8, 1);
  EXPECT_EQ(CharAt(2, 2), 204);
  EXPECT_EQ(CharAt(2, 8), 185);
  EXPECT_EQ(CharAt(2, 5), 205);
  EXPECT_EQ(CharAt(4, 2), 186);
  EXPECT_EQ(CharAt(5, 2), 200);
  EXPECT_EQ(CharAt(5, 8), 188);
  EXPECT_EQ(AttrAt(2, 2), 0x70) << "outline in the current colour";
  EXPECT_EQ(ScreenAt(3, 3, 5), "     ");
  EXPECT_EQ(AttrAt(3, 3), 0x02) << "inside cleared with 02h";

  toolkit::BoxFrame(10, 10, 12, 12, 0);
  EXPECT_EQ(CharAt(10, 10), 201);
  EXPECT_EQ(CharAt(10, 12), 187);
}

TEST_F(BoxesTest, DrawFrameColourRuleIsOneShot) {
  toolkit::SetBoxStyle(1);
  toolkit::SetColor(2);
  toolkit::DrawFrame(1, 1, 3, 3, 0);
  EXPECT_EQ(AttrAt(1, 1), 0x02) << "normal colour by default";

  toolkit::SetColor(2);
  toolkit::NormalStyle = false;
  toolkit::DrawFrame(5, 1, 7, 3, 0);
  EXPECT_EQ(AttrAt(5, 1), 0x70) << "the caller's colour when NormalStyle is false";
  EXPECT_TRUE(toolkit::NormalStyle);
}

TEST_F(BoxesTest, DividerPieces) {
  toolkit::SetBoxStyle(1);
  struct Case {
    int kind;
    const char* pieces;  // one per cell: t top tee, | line, b bottom tee, . untouched
  } cases[] = {
      {1, "b...."}, {2, "||||."}, {3, "|||b."}, {4, "t...."},
      {5, "t..b."}, {6, "t|||."}, {7, "t||b."},
  };
  for (const Case& c : cases) {
    platform::InstallHeadless();
    toolkit::DrawVDivider(2, 5, 4, c.kind);
    toolkit::DrawHDivider(10, 2, 4, c.kind);
    for (int i = 0; i < 5; ++i) {
      char piece = c.pieces[i];
      int vertical = piece == 't' ? 194 : piece == '|' ? 179 : piece == 'b' ? 193 : ' ';
      int horizontal = piece == 't' ? 195 : piece == '|' ? 196 : piece == 'b' ? 180 : ' ';
      EXPECT_EQ(CharAt(2 + i, 5), vertical) << "kind " << c.kind << " cell " << i;
      EXPECT_EQ(CharAt(10, 2 + i), horizontal) << "kind " << c.kind << " cell " << i;
    }
  }
  toolkit::PutBoxCross(20, 20);
  toolkit::PutBoxCorner(20, 21, 1);
  toolkit::PutBoxCorner(20, 22, 2);
  toolkit::PutBoxCorner(20, 23, 3);
  toolkit::PutBoxCorner(20, 24, 9);
  EXPECT_EQ(ScreenAt(20, 20, 5), "\xc5\xc0\xda\xbf\xd9");
}

TEST_F(BoxesTest, AskBoxGeometry) {
  toolkit::KeyTableMask = "1";
  Type("\x1b");
  toolkit::AskBox("Enter Billing Cycle Code", 10, 20, "A", 1, 0);
  EXPECT_EQ(toolkit::EntryText, "ESC");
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
  toolkit::AskBox(prompt, 15, 25, "PI", 2, 0);
  EXPECT_EQ(toolkit::EntryText, "12");
  int field = 25 + static_cast<int>(prompt.size()) + 4;
  EXPECT_EQ(ScreenAt(15, field - 2, 4), "  12") << "the field two columns after the prompt";
  EXPECT_EQ(CharAt(15, field + 4), 186) << "the frame four columns after the field";
}

TEST_F(BoxesTest, AskStatusLine) {
  toolkit::PrintAt(25, 1, std::string(80, 'x'));
  Type("Y");
  toolkit::AskStatusLine("Save Changes?", "L", 1, 0);
  EXPECT_EQ(toolkit::EntryText, "Y");
  EXPECT_EQ(ScreenAt(25, 1, 18), "xSave Changes? Y  ");
  EXPECT_EQ(AttrAt(25, 2), 0x0F);
  EXPECT_EQ(ScreenAt(25, 79, 2), "xx") << "columns 2..78 only are cleared";
}

}  // namespace

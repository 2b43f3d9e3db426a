#include "platform/terminal/console.h"

#include <gtest/gtest.h>

#include "platform/terminal/headless.h"
#include "platform/video/video.h"
#include "tests/support/screen_text.h"

namespace {

using testing_support::AttrAt;
using testing_support::ScreenRow;

class ConsoleTest : public ::testing::Test {
 protected:
  platform::HeadlessDisplay display_;
  platform::HeadlessBackend* headless_ = &display_.keys();
};

TEST_F(ConsoleTest, WritesAtTheCursorWithLineEnds) {
  platform::Video().cursor_row = 3;
  platform::Video().cursor_col = 5;
  platform::ConsoleWrite("ab\r\ncd");
  EXPECT_EQ(ScreenRow(3), "    ab");
  EXPECT_EQ(ScreenRow(4), "cd");
  EXPECT_EQ(platform::Video().cursor_col, 3);
}

TEST_F(ConsoleTest, SgrBoldReverseAndNormal) {
  // Bold adds 08h to 07h. Reverse exchanges the two colours but keeps the bold bit, hence 78h and
  // not 70h. The sequence without a number returns to 07h.
  platform::ConsoleWrite("a\x1b[1mb\x1b[1m\x1b[7mc\x1b[md\x1b[2Je");
  EXPECT_EQ(ScreenRow(1), "abcde");
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(AttrAt(1, 2), 0x0F);
  EXPECT_EQ(AttrAt(1, 3), 0x78);
  EXPECT_EQ(AttrAt(1, 4), 0x07);
  EXPECT_EQ(AttrAt(1, 5), 0x07) << "other sequences are swallowed";
}

TEST_F(ConsoleTest, BottomLineScrollsAndBellRings) {
  platform::ConsoleWrite("top\r\n");
  platform::Video().cursor_row = 25;
  platform::ConsoleWrite("last\r\nnew\a");
  // The line feed on row 25 moves everything up one row: "last" goes to 24 and "top" leaves the
  // screen.
  EXPECT_EQ(ScreenRow(24), "last");
  EXPECT_EQ(ScreenRow(25), "new");
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(headless_->bells(), 1);
}

TEST_F(ConsoleTest, LongLinesWrap) {
  platform::ConsoleWrite(std::string(81, 'x'));
  EXPECT_EQ(ScreenRow(1), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(2), "x");
}

// A display put in use for a while has its own buffer, cursor, keys and console
// state: nothing written through it reaches the one before, which is in use again,
// as it was, once it ends (a bold begun and an escape left open stay behind too).
TEST_F(ConsoleTest, ADisplayOfItsOwnLeavesTheOneBeforeAsItWas) {
  platform::ConsoleWrite("outer\x1b[1m");
  headless_->Type("o");
  {
    platform::HeadlessDisplay inner;
    EXPECT_EQ(&platform::Video(), &inner.video());
    EXPECT_EQ(ScreenRow(1), "") << "a fresh buffer";
    platform::ConsoleWrite("x\x1b[7");
    inner.keys().Type("i");
    EXPECT_EQ(platform::Backend().ReadKey(), 'i');
    EXPECT_EQ(ScreenRow(1), "x");
    EXPECT_EQ(AttrAt(1, 1), 0x07) << "the bold of the display before is not this one's";
  }
  EXPECT_EQ(ScreenRow(1), "outer");
  EXPECT_EQ(platform::Video().cursor_col, 6);
  platform::ConsoleWrite("m");
  EXPECT_EQ(ScreenRow(1), "outerm") << "the open escape was the inner display's";
  EXPECT_EQ(AttrAt(1, 6), 0x0F);
  EXPECT_EQ(platform::Backend().ReadKey(), 'o');
}

}  // namespace

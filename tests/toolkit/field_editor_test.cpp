/*
 * Types scripted keys into single input fields and checks the returned Entry, the characters and
 * attribute left on the screen, and the cursor. Keys are queued first, then InputField or
 * EditField reads them until the field ends. When the queue runs dry before that, the read throws
 * platform::KeysExhausted, which the tests use to look at a field that is still waiting.
 * InputField takes column before row, while ScreenAt and AttrAt take row before column.
 */
#include "toolkit/field_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video/video.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace {

using namespace std::string_literals;
using testing_support::AttrAt;
using testing_support::ScreenAt;
using toolkit::Entry;
using toolkit::InputField;

class FieldEditorTest : public testing_support::ToolkitTest {};

// Fields that end: the keys typed, the value returned and what the field shows
// afterwards at row 5, column 10.
TEST_F(FieldEditorTest, EachTypeTakesItsKeysAndShowsTheValueAgain) {
  // A case without a closing \r ends because the field is full, and keys beyond that stay unread.
  // The third case writes its keys as two literals, since \x1f would otherwise take the following
  // a, b and c as hex digits.
  struct Case {
    const char* type;
    int length;
    int decimals;
    std::string keys;
    const char* entry;
    // Can be wider than the value: "F" 3, 2 has 3 + 1 + 2 places and one for the sign, so -1.25 is
    // shown in seven columns.
    const char* shown;
  } cases[] = {
      {"A", 5, 0, "ab c\r", "ab c", "ab c "},
      {"A", 5, 0, " ab\r", " ab", "ab   "},  // shown left-justified, kept as typed
      {"A", 3, 0,
       "~}\x7f\x1f"
       "abc",
       "}ab", "}ab"},
      {"A", 2, 0, "xyz", "xy", "xy"},  // full: ends by itself
      {"A", 1, 0, "\r", "", "_"},
      {"L", 1, 0, "xq1y", "Y", "Y"},
      {"L", 1, 0, "n", "N", "N"},
      {"D", 6, 0, "12\r3a199", "123199", "12/31/99"},
      {"PI", 3, 0, "-1a2.3", "123", "123"},
      {"PI", 3, 0, "\r", "", "  0"},
      {"PI", 4, 0, "42\r", "42", "  42"},
      {"I", 3, 0, "-123", "-123", "-123"},
      {"I", 3, 0, "123\r", "123", " 123"},
      {"I", 3, 0, "1-2.\r", "12", "  12"},
      {"F", 3, 2, "-1.25\r", "-1.25", "  -1.25"},
      {"F", 3, 2, "1.234\r", "1.23", "   1.23"},
      {"F", 3, 2, "1..5-\r", "1.5", "   1.50"},
      {"F", 3, 2, "1234.5\r", "123.5", " 123.50"},
      {"R", 3, 0, "-12\r", "-12", " -12"},
      {"PF", 2, 2, "-12.34", "12.34", "12.34"},
      {"PR", 3, 2, ".5\r", ".5", "  0.50"},
      {"PF", 3, 0, "7\r", "7", "  7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " keys " + c.keys);
    // A new headless backend for each case drops keys the last one left unread, such as the z of
    // "xyz", which would otherwise start the next field.
    platform::InstallHeadless().Type(c.keys);
    Entry entry = InputField(10, 5, c.type, c.length, c.decimals);
    EXPECT_EQ(entry.text, c.entry);
    // Enter and a full field both leave the key name empty; a name would mean that a table key
    // ended the field.
    EXPECT_EQ(entry.key, "");
    std::string shown = c.shown;
    EXPECT_EQ(ScreenAt(5, 10, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(AttrAt(5, 10), 0x0F);
  }
}

TEST_F(FieldEditorTest, TemplatesOfEachType) {
  struct Case {
    const char* type;
    int length;
    int decimals;
    const char* shown;
  } cases[] = {
      {"A", 4, 0, "____ "},     {"L", 1, 0, "_ "},    {"K", 1, 0, "_ "},
      {"D", 6, 0, "__/__/__ "}, {"PI", 3, 0, "___ "}, {"I", 3, 0, "____ "},
      {"PF", 3, 2, "___.__ "},  {"PR", 3, 0, "___ "}, {"F", 3, 2, "____.__ "},
      {"R", 2, 0, "___ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    platform::InstallHeadless();
    // No keys are queued, so the first read throws and leaves the untouched template on the
    // screen. The blank that closes each expected text proves the template is no longer than its
    // places: "I" 3 has four, one of them for the sign, and "PI" 3 has three.
    EXPECT_THROW(InputField(10, 5, c.type, c.length, c.decimals), platform::KeysExhausted);
    EXPECT_EQ(ScreenAt(5, 10, static_cast<int>(std::string(c.shown).size())), c.shown);
    EXPECT_EQ(AttrAt(5, 10), 0x0F) << "the template is bright";
    EXPECT_EQ(platform::Video().cursor_col, 10) << "the cursor waits on the first place";
  }
}

TEST_F(FieldEditorTest, EscEndsAnEmptyFieldOnlyAndTheScreenStays) {
  Type("\x1b");
  Entry entry = InputField(10, 5, "A", 3, 0, {.key_tables = "1"});
  EXPECT_EQ(entry.key, "ESC");
  EXPECT_EQ(entry.text, "");
  EXPECT_EQ(ScreenAt(5, 10, 3), "___");

  Type("a\x1b\r");
  entry = InputField(10, 5, "A", 3, 0, {.key_tables = "1"});
  EXPECT_EQ(entry.text, "a") << "Esc after typing is no table key and no character";
  EXPECT_EQ(entry.key, "");
}

TEST_F(FieldEditorTest, ArrowKeysNeedAMaskAndAnEmptyField) {
  // An extended key is a NUL byte and then a scan code, H for Up and P for Down. The s suffix
  // keeps the NUL, where a plain literal would end at it.
  Type("\0Ha\r"s);
  EXPECT_EQ(InputField(10, 5, "A", 3, 0).text, "a") << "an empty mask ignores extended keys";

  Type("\0H"s);
  // A mask has one place per key table; this one turns on tables 1, 4, 7 and 10.
  EXPECT_EQ(InputField(10, 5, "A", 3, 0, {.key_tables = "1004007001"}).key, "UP");

  Type("a\0P\r"s);
  EXPECT_EQ(InputField(10, 5, "A", 3, 0, {.key_tables = "1004007001"}).text, "a");

  Type("\0P7\r"s);
  EXPECT_EQ(InputField(10, 5, "PI", 2, 0, {.key_tables = "1"}).text, "7")
      << "an extended key found in no enabled table is dropped";
}

TEST_F(FieldEditorTest, KeyFieldWaitsForATableKey) {
  // The a, Enter and - are in neither table 1 nor table 2, so the field passes over them until +
  // is found.
  Type("a\r-+");
  EXPECT_EQ(InputField(30, 24, "K", 1, 0, {.key_tables = "12"}).key, "PLUS");
}

TEST_F(FieldEditorTest, DateFieldLayoutBackspaceAndEnter) {
  // The 2 lands in column 11 and a slash stands in column 12, so Backspace has to free column 11
  // and leave the slash.
  Type("12\b");
  EXPECT_THROW(InputField(10, 5, "D", 6, 0), platform::KeysExhausted);
  EXPECT_EQ(ScreenAt(5, 10, 8), "1_/__/__");
  EXPECT_EQ(platform::Video().cursor_col, 11) << "the cursor is back on the freed place";

  platform::InstallHeadless().Type("1231");
  EXPECT_THROW(InputField(10, 5, "D", 6, 0), platform::KeysExhausted);
  EXPECT_EQ(ScreenAt(5, 10, 8), "12/31/__");

  platform::InstallHeadless().Type("123199");
  EXPECT_THROW(InputField(10, 5, "D", 6, 0, {.auto_exit = false}), platform::KeysExhausted)
      << "without auto exit a full date still waits for Enter";
  EXPECT_EQ(ScreenAt(5, 10, 8), "12/31/99");
  EXPECT_EQ(platform::Video().cursor_col, 17)
      << "a full field keeps the cursor on its last character";

  platform::InstallHeadless().Type("010203\r");
  EXPECT_EQ(InputField(10, 5, "D", 6, 0, {.auto_exit = false}).text, "010203");
}

TEST_F(FieldEditorTest, AutoExitOffNeedsEnterAndConcernsOneField) {
  // One queue feeds both fields: the first takes 123 and Enter, the second takes the 4 and ends
  // without Enter.
  Type("123\r4");
  EXPECT_EQ(InputField(10, 5, "PI", 3, 0, {.auto_exit = false}).text, "123");
  EXPECT_EQ(InputField(10, 5, "PI", 1, 0).text, "4") << "the next field ends when full";

  Type("12345\r");
  EXPECT_EQ(InputField(10, 5, "PI", 3, 0, {.auto_exit = false}).text, "123")
      << "a full field refuses more";
}

TEST_F(FieldEditorTest, PasswordFieldShowsNothingTyped) {
  Type("abcd");
  EXPECT_EQ(InputField(10, 5, "A", 4, 0, {.echo = false}).text, "abcd");
  EXPECT_EQ(ScreenAt(5, 10, 4), "____") << "the underscores stay and nothing is shown again";

  Type("ab\r");
  InputField(10, 5, "A", 4, 0);
  EXPECT_EQ(ScreenAt(5, 10, 4), "ab  ") << "the next field echoes again";
}

TEST_F(FieldEditorTest, PendingKeystroke) {
  Type("3\r");
  EXPECT_EQ(toolkit::EditField(10, 5, "PI", 3, 0, "7").text, "73")
      << "the first character of pending is the first keystroke";

  Type("\r");
  EXPECT_EQ(InputField(10, 5, "A", 3, 0).text, "") << "InputField takes no pending keystroke";

  // Nothing is queued here, so the Esc can come only from pending; a read of the keyboard would
  // throw.
  EXPECT_EQ(toolkit::EditField(10, 5, "A", 3, 0, "\x1b", {.key_tables = "1"}).key, "ESC")
      << "a pending keystroke is looked up like a typed one";
}

TEST_F(FieldEditorTest, ColourAfterEveryFieldAndRow24) {
  // Reverse is set first so that the bright attribute at the end must come from the field, even
  // one ended by Esc.
  toolkit::SetColor(toolkit::Color::kReverse);
  Type("\x1b");
  EXPECT_EQ(InputField(40, 24, "A", 2, 0, {.key_tables = "1"}).row, 25);
  EXPECT_EQ(ScreenAt(25, 40, 2), "__");
  EXPECT_EQ(ScreenAt(24, 40, 2), "  ") << "row 24 never holds a field";
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x0F);
}

TEST_F(FieldEditorTest, BufferHoldsAtMost66Characters) {
  // The field asks for 80 places, more than the buffer has; the last four of the 70 characters do
  // not reach the text.
  Type(std::string(70, 'x') + "\r");
  EXPECT_EQ(InputField(1, 5, "A", 80, 0).text, std::string(66, 'x'));
}

}  // namespace

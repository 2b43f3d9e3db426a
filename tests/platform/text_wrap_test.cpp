// Breaking messages into the lines a screen has for them.
#include "platform/video/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(WrapText, BreaksAtBlanksWithinTheWidth) {
  struct Case {
    const char* what;
    std::string text;
    size_t width;
    size_t max_lines;
    Lines lines;
  };
  // A cut word's remainder shares its line with what follows: twelve letters at width 5 leave
  // "kl", and "kl mn" is exactly 5. The three dots count towards the width. "three" and dots make
  // 8 of 9, so nothing is cut, while "jklmnopqr" already fills 9 and loses three letters to become
  // "jklmno...".
  const Case cases[] = {
      {"a text that fits, blanks kept", " * Locked * ", 20, 9, {" * Locked * "}},
      {"exactly the width", "abcde fghij", 11, 9, {"abcde fghij"}},
      {"a blank just past the width", "abcde fghij klm", 11, 9, {"abcde fghij", "klm"}},
      {"the blanks at a break are dropped", "one two   three", 8, 9, {"one two", "three"}},
      {"a word longer than a line is cut", "abcdefghijkl mn", 5, 9, {"abcde", "fghij", "kl mn"}},
      {"line feeds start new lines",
       "first\r\nsecond line\nthird",
       6,
       9,
       {"first", "second", "line", "third"}},
      {"the empty text", "", 10, 9, {""}},
      {"too long: the last line kept says it goes on",
       "one two three four five six",
       9,
       2,
       {"one two", "three..."}},
      {"too long, the last line full", "abcdefghi jklmnopqr stu", 9, 2, {"abcdefghi", "jklmno..."}},
  };
  // The lines are compared as a whole vector, so an extra empty line or a blank left at a break
  // fails too.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WrapText(c.text, c.width, c.max_lines), c.lines) << c.what;
  }
}

}  // namespace

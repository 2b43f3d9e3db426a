/*
 * Runs tables of inputs through the text, decimal and picture formatters and compares whole
 * strings, so that every blank counts. Values for the decimal tests are parsed from text into
 * BcdReal, which keeps halves such as 2.345 exact and makes the rounding cases meaningful.
 * FormatDecimal also changes its arguments, so its tests check those besides the text. Many
 * pictures end in '|' to show where a field stops and that the line goes on after it.
 */
#include "toolkit/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::BcdReal;

TEST(FormatLeftRight, JustifyTheSourceOfEachKind) {
  // Kind 1 formats the text, kind 2 the number read from the text, with 0 for a blank or
  // unreadable one, and kinds 0 and 3 the number argument. Text that is too long loses its end on
  // the left form and its beginning on the right form: "abcd" in two places gives "ab" or "cd". A
  // width of zero or less gives an empty string.
  struct Case {
    bool right;
    int kind;
    int width;
    int number;
    const char* text;
    const char* want;
  } cases[] = {
      {false, 1, 5, 0, " ab ", "ab   "},
      {false, 1, 2, 0, "abcd", "ab"},
      {true, 2, 4, 0, "", "   0"},
      {true, 2, 4, 0, "  ", "   0"},
      {true, 2, 4, 0, "abc", "   0"},
      {true, 2, 4, 0, " 12 ", "  12"},
      {true, 0, 5, -12, "ignored", "  -12"},
      {false, 3, 5, 345, "", "345  "},
      {true, 1, 2, 0, "abcd", "cd"},
      {false, 2, 3, 0, "5.50", "5.5"},
      {true, 1, 0, 0, "abc", ""},
      {false, 1, -3, 0, "abc", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.right ? toolkit::FormatRight(c.kind, c.width, c.number, c.text)
                               : toolkit::FormatLeft(c.kind, c.width, c.number, c.text);
    EXPECT_EQ(text, c.want) << '"' << c.text << "\" kind " << c.kind << " width " << c.width;
  }
}

TEST(FormatCenter, SplitsTheRoomWithTheOddBlankOnTheRight) {
  // "ab" in 7 leaves five blanks, two before and three after. A leading blank in the text counts
  // as text: " a" in 6 has four to share, so the letter stands after three blanks.
  struct Case {
    int width;
    const char* text;
    const char* want;
  } cases[] = {
      {6, "ab", "  ab  "}, {7, "ab", "  ab   "}, {2, "abcd", "ab"},
      {3, "ab", "ab "},    {6, " a", "   a  "},  {0, "ab", ""},
  };
  for (const Case& c : cases) {
    std::string text = toolkit::FormatCenter(c.width, c.text);
    EXPECT_EQ(text, c.want) << c.width << " \"" << c.text << '"';
  }
}

TEST(FormatDecimal, RoundsShowsAndStoresTheShownValue) {
  // Width counts the places before the point, sign included, so width 6 with 2 decimals makes nine
  // characters. A number that needs more raises the width for the caller: 12345.6 in width 2 is
  // shown in full and leaves width 5.
  struct Case {
    int width;
    int decimals;
    const char* value;
    const char* want;
    int width_after;
    const char* value_after;
  } cases[] = {
      {6, 2, "12", "    12.00", 6, "12"},
      {6, 2, "12.347", "    12.35", 6, "12.35"},
      {6, 2, "12.344", "    12.34", 6, "12.34"},
      {6, 2, "12.345", "    12.35", 6, "12.35"},
      {6, 2, "-12.345", "   -12.35", 6, "-12.35"},
      {3, 0, "-.7", " -1", 3, "-1"},
      {3, 0, "2.5", "  3", 3, "3"},
      {3, 0, "-2.5", " -3", 3, "-3"},
      {3, 0, "2.4", "  2", 3, "2"},
      {4, 2, "9.996", "  10.00", 4, "10"},
      {2, 1, "12345.6", "12345.6", 5, "12345.6"},
      {3, 2, ".5", "  0.50", 3, ".5"},
      {3, 1, ".05", "  0.1", 3, ".1"},
      {3, 2, "1.1", "  1.10", 3, "1.1"},
      {1, 0, "0", "0", 1, "0"},
  };
  for (const Case& c : cases) {
    // Width and value are passed by reference and overwritten, so each case works on its own
    // copies.
    int width = c.width;
    BcdReal value = BcdReal::Parse(c.value);
    std::string text;
    toolkit::FormatDecimal(text, width, c.decimals, value);
    EXPECT_EQ(text, c.want) << c.value;
    EXPECT_EQ(width, c.width_after) << c.value;
    EXPECT_EQ(value, BcdReal::Parse(c.value_after)) << c.value;
  }
}

using toolkit::FormatPicture;
using toolkit::PictureValue;

BcdReal N(const char* text) {
  return BcdReal::Parse(text);
}

TEST(FormatPicture, LaysOutTextAndNumberFields) {
  // A pair of backslashes is a text field as wide as the pair and what lies between. Two dollar
  // signs float one in front of the number and widen the field by two: "$$######.##" is eleven
  // wide, so -12.5 becomes "    -$12.50". An underscore makes the next character literal, and
  // stands for itself at the end of the picture. A single backslash or dollar sign prints as it
  // is. In "#.##" the value -.5 gives up its leading zero to make room for the sign.
  struct Case {
    const char* picture;
    std::vector<PictureValue> values;
    const char* want;
  } cases[] = {
      {"\\  \\|", {std::string("ab")}, "ab  |"},
      {"\\  \\|", {std::string("abcdefg")}, "abcd|"},
      {"\\\\|", {std::string("Branch")}, "Br|"},
      {"######.##", {N("25")}, "    25.00"},
      {"######.##", {N("-25")}, "   -25.00"},
      {"######.##", {N(".5")}, "     0.50"},
      {"######", {BcdReal(12)}, "    12"},
      {"TOTAL CUSTOMERS      ######", {BcdReal(7)}, "TOTAL CUSTOMERS           7"},
      {"Credit Limit:$$######.##", {N("999999")}, "Credit Limit: $999999.00"},
      {"$$######.##", {N("-12.5")}, "    -$12.50"},
      {"$$.##", {N(".5")}, "$0.50"},
      {"#.##", {N("-.5")}, "-.50"},
      {".##", {N(".25")}, ".25"},
      {"##.", {N("12.4")}, "12."},
      {"_(###_)", {BcdReal(5)}, "(  5)"},
      {"_#### _\\ _", {BcdReal(5)}, "#  5 \\ _"},
      {"A \\ x", {}, "A \\ x"},
      {"$5.00 #", {BcdReal(1)}, "$5.00 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPicture(c.picture, c.values), c.want) << c.picture;
}

TEST(FormatPicture, RoundsHalvesAwayFromZero) {
  // Rounding comes before the sign is chosen, so -.004 shows as "0.00" without a minus.
  struct Case {
    const char* picture;
    const char* value;
    const char* want;
  } cases[] = {
      {"#.##", "2.345", "2.35"},  {"##.##", "-2.345", "-2.35"}, {"#.##", "0.125", "0.13"},
      {"#.##", "2.3449", "2.34"}, {"###", "2.5", "  3"},        {"###", "-2.5", " -3"},
      {"#.##", "-.004", "0.00"},  {"##.#", "9.95", "10.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPicture(c.picture, {N(c.value)}), c.want) << c.picture << " " << c.value;
  }
}

TEST(FormatPicture, NumberTooWideShowsInFullAfterAPercentSign) {
  // The fit is judged after rounding: 99.996 becomes 100.00 and no longer fits "##.##", while
  // 999999.994 becomes 999999.99 and still fits.
  struct Case {
    const char* picture;
    const char* value;
    const char* want;
  } cases[] = {
      {"######.##|", "1234567.5", "%1234567.50|"},
      {"###|", "-123", "%-123|"},
      {"##.##|", "99.996", "%100.00|"},
      {"$$##.##|", "1000", "%$1000.00|"},
      {".##|", "-.5", "%-.50|"},
      {"######.##|", "999999.994", "999999.99|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPicture(c.picture, {N(c.value)}), c.want) << c.picture << " " << c.value;
  }
}

TEST(FormatPicture, LineEndsBeforeTheFirstFieldWithoutAValue) {
  // Literal text is printed up to the field that has no value, here " B " but not " C". The next
  // line shows that a value too many is ignored.
  EXPECT_EQ(FormatPicture("A ### B ### C", {BcdReal(1)}), "A   1 B ");
  EXPECT_EQ(FormatPicture("### end", {BcdReal(1), BcdReal(2)}), "  1 end");
}

TEST(FormatPicture, MixedKindsPrintTheirValue) {
  // A text field takes the number's own digits without padding decimals, and a number field reads
  // the text as a number, with 0 when it cannot.
  EXPECT_EQ(FormatPicture("\\   \\|", {N("-12.5")}), "-12.5|");
  EXPECT_EQ(FormatPicture("###.#|", {std::string(" 12.25")}), " 12.3|");
  EXPECT_EQ(FormatPicture("###|", {std::string("junk")}), "  0|");
}

TEST(FormatPicture, AReadPictureAppendsToALineFromViewedValues) {
  std::string line = "> ";
  const std::string name = "Smith Jane";
  // One Picture serves several lines: it keeps nothing from one AppendTo to the next, and the line
  // keeps what it already held. The second call has one value, so it stops after the first '|'.
  const toolkit::Picture picture("\\    \\|##.#|\\  \\|$$#|");
  picture.AppendTo(line, {name, N("2.25"), N("-1.5"), "7"});
  picture.AppendTo(line, {"x"});
  EXPECT_EQ(line, "> Smith | 2.3|-1.5| $7|x     |");
}

TEST(FormatPicture, ReportLinesOfTheAccountSummary) {
  // The twenty blanks expected before the amount are a separator, the empty fifteen-character
  // field, another separator and three of padding, as "-25.00" takes six of the nine places.
  const std::string transaction =
      "B\\\\ \\        \\ \\   \\ \\       \\ \\             \\ ######.##";
  EXPECT_EQ(
      FormatPicture(transaction, {std::string("01"), std::string(" Payment"), std::string("03/14"),
                                  std::string("CHK 1234567"), std::string(""), N("-25")}),
      "B01  Payment   03/14 CHK 12345" + std::string(20, ' ') + "-25.00");
  // The escape sequences pass through unchanged, since they hold no field characters; the
  // parentheses around the three amounts are made literal with underscores.
  const std::string customer =
      "\x1b(s3B\\        \\ \\                          \\ _(######.## ######.## ######.##_)  "
      "######.##\x1b(s0B";
  EXPECT_EQ(FormatPicture(customer, {std::string("5551234"), std::string("Smith Jane"), N("10"),
                                     N("2.5"), N("0"), N("-1234.567")}),
            "\x1b(s3B5551234    Smith Jane                   (    10.00      2.50      0.00)  "
            " -1234.57\x1b(s0B");
}

}  // namespace

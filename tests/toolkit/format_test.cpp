#include "toolkit/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using data::BcdReal;

TEST(FormatLeftRight, JustifyTheSourceOfEachKind) {
  struct Case {
    bool right;
    int kind;
    int width;
    int number;
    const char* text;
    const char* want;
    int kind_after;
  } cases[] = {
      {false, 1, 5, 0, " ab ", "ab   ", 1},
      {false, 1, 2, 0, "abcd", "ab", 1},
      {true, 2, 4, 0, "", "   0", 1},
      {true, 2, 4, 0, "  ", "   0", 1},
      {true, 2, 4, 0, "abc", "   0", 1},
      {true, 2, 4, 0, " 12 ", "  12", 1},
      {true, 0, 5, -12, "ignored", "  -12", 0},
      {false, 3, 5, 345, "", "345  ", 3},
      {true, 1, 2, 0, "abcd", "cd", 1},
      {false, 2, 3, 0, "5.50", "5.5", 1},
      {true, 1, 0, 0, "abc", "", 1},
      {false, 1, -3, 0, "abc", "", 1},
  };
  for (const Case& c : cases) {
    int kind = c.kind;
    std::string text = c.text;
    if (c.right) {
      toolkit::FormatRight(kind, c.width, c.number, text);
    } else {
      toolkit::FormatLeft(kind, c.width, c.number, text);
    }
    EXPECT_EQ(text, c.want) << '"' << c.text << "\" kind " << c.kind << " width " << c.width;
    EXPECT_EQ(kind, c.kind_after) << '"' << c.text << '"';
  }
}

TEST(FormatCenter, SplitsTheRoomWithTheOddBlankOnTheRight) {
  struct Case {
    int width;
    const char* text;
    const char* want;
  } cases[] = {
      {6, "ab", "  ab  "}, {7, "ab", "  ab   "}, {2, "abcd", "ab"},
      {3, "ab", "ab "},    {6, " a", "   a  "},  {0, "ab", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    toolkit::FormatCenter(c.width, text);
    EXPECT_EQ(text, c.want) << c.width << " \"" << c.text << '"';
  }
}

TEST(FormatDecimal, RoundsShowsAndStoresTheShownValue) {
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
    int width = c.width;
    BcdReal value = BcdReal::Parse(c.value);
    std::string text;
    toolkit::FormatDecimal(text, width, c.decimals, value);
    EXPECT_EQ(text, c.want) << c.value;
    EXPECT_EQ(width, c.width_after) << c.value;
    EXPECT_EQ(value, BcdReal::Parse(c.value_after)) << c.value;
  }
}

}  // namespace

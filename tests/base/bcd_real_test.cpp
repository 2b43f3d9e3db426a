/*
 * Checks a decimal number type that holds 14 significant digits, from its 8-byte stored form
 * through arithmetic, rounding and text to the ends of its exponent range. Operands come from text
 * or whole numbers, and results are compared as values, as text or as bytes in hex, so the parsing
 * and stored-form tests underpin the others.
 */
#include "base/bcd_real.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::BcdReal;

BcdReal N(std::string_view text) {
  return BcdReal::Parse(text);
}

// Goes through unsigned char because a byte such as C1 in a signed char would shift to a negative
// index.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The first byte holds the sign in its top bit and below it the power of ten plus 64; seven bytes
// of digit pairs follow, read as a fraction. So 86 is .86 x 10^2, stored as 42 86, and .05 is .5 x
// 10^-1, stored as 3F 50.
TEST(BcdReal, StoredFormMatchesTheSuiteFiles) {
  struct Case {
    const char* value;
    const char* bytes;
  } cases[] = {
      {"1", "41 10 00 00 00 00 00 00"},     {"86", "42 86 00 00 00 00 00 00"},
      {"100", "43 10 00 00 00 00 00 00"},   {"-1", "C1 10 00 00 00 00 00 00"},
      {"65536", "45 65 53 60 00 00 00 00"}, {"0", "00 00 00 00 00 00 00 00"},
      {".05", "3F 50 00 00 00 00 00 00"},   {"-12345678.901234", "C8 12 34 56 78 90 12 34"},
  };
  for (const Case& c : cases) {
    std::string bytes = N(c.value).ToBytes();
    EXPECT_EQ(Hex(bytes), c.bytes) << c.value;
    // Starts at a value no case uses, so a read that stored nothing would fail the comparison.
    BcdReal back(7);
    ASSERT_TRUE(BcdReal::FromBytes(bytes, &back).ok()) << c.value;
    EXPECT_EQ(back, N(c.value)) << c.value;
  }
}

TEST(BcdReal, ReadsOddStoredForms) {
  BcdReal value(5);
  // A never-written field, and a zero with a stray sign bit.
  ASSERT_TRUE(BcdReal::FromBytes(std::string(8, '\0'), &value).ok());
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(BcdReal::FromBytes(std::string("\x80\0\0\0\0\0\0\0", 8), &value).ok());
  EXPECT_FALSE(value.IsNegative());
  // Digits not shifted up to the first half-byte still read as their value.
  ASSERT_TRUE(BcdReal::FromBytes(std::string("\x42\x01\0\0\0\0\0\0", 8), &value).ok());
  // Exponent byte 42 with digits 01 is .01 x 10^2, hence 1.
  EXPECT_EQ(value, 1);
}

// A half-byte above 9 is refused in the first digit byte and in the last, as is a string shorter
// than 8 bytes. The target keeps its old value each time.
TEST(BcdReal, RefusesDamagedStoredForms) {
  BcdReal value(5);
  EXPECT_FALSE(BcdReal::FromBytes(std::string("\x41\x1A\0\0\0\0\0\0", 8), &value).ok());
  EXPECT_FALSE(BcdReal::FromBytes(std::string("\x41\x10\0\0\0\0\0\xF0", 8), &value).ok());
  EXPECT_FALSE(BcdReal::FromBytes(std::string("\x41\x10", 2), &value).ok());
  EXPECT_EQ(value, 5);
}

TEST(BcdReal, ArithmeticIsExactDecimal) {
  EXPECT_EQ(N(".1") + N(".2"), N(".3"));
  EXPECT_EQ(N("19.99") * 3, N("59.97"));
  EXPECT_EQ(N("100") - N(".01"), N("99.99"));
  EXPECT_EQ(N("1") / 3, N(".33333333333333"));
  EXPECT_EQ(N("2") / 3, N(".66666666666667"));
  EXPECT_EQ(N("-2") / 3, N("-.66666666666667"));
  EXPECT_EQ(N("10") / 4, N("2.5"));
  // The quotient is already fourteen 3s, so the product is fourteen 9s and not 1.
  EXPECT_EQ(N("1") / 3 * 3, N(".99999999999999"));
  BcdReal total;
  for (int i = 0; i < 1000; ++i) total += N(".01");
  EXPECT_EQ(total, 10);
}

// Results are as if the exact one were rounded once, counting digits from the first nonzero one. 1
// - 10^-15 is fifteen 9s and rounds back to 1; 1 - 10^-14 is fourteen 9s and stays. Zeros after
// the point use up no digits.
TEST(BcdReal, ResultsRoundHalvesAwayFromZeroAt14Digits) {
  struct Case {
    BcdReal got;
    const char* want;
  } cases[] = {
      {N("12345678901234") + N(".5"), "12345678901235"},
      {N("12345678901234") + N(".4999"), "12345678901234"},
      {N("-12345678901234") - N(".5"), "-12345678901235"},
      {N("99999999999999") + 1, "100000000000000"},
      {N("99999999999999") + N(".5"), "100000000000000"},
      {N("1") - N(".000000000000001"), "1"},
      {N("1") - N(".00000000000001"), ".99999999999999"},
      {N("1") + N(".000000000000000000000000001"), "1"},
      {N("1.0000000000001") * N("1.0000000000001"), "1.0000000000002"},
      {N("123456789012345"), "123456789012350"},
      {N("-.000000000000005"), "-.000000000000005"},
      {N("1.00000000000005"), "1.0000000000001"},
      {N("1.000000000000049999"), "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.ToText(), c.want);
}

TEST(BcdReal, CancellationLeavesTheExactDifference) {
  EXPECT_EQ(N("12345678.123456") - N("12345678.123455"), N(".000001"));
  EXPECT_TRUE((N("5.25") - N("5.25")).IsZero());
  EXPECT_FALSE((N("5.25") - N("5.25")).IsNegative());
  EXPECT_EQ(N("-3") + 5, 2);
  EXPECT_EQ(N("3") + -5, -2);
}

TEST(BcdReal, ComparesByValue) {
  EXPECT_LT(N("-2"), N("-1"));
  EXPECT_LT(N("-1"), 0);
  EXPECT_LT(N("0"), N(".000001"));
  EXPECT_LT(N(".5"), N("5"));
  EXPECT_GT(N("100"), N("99.99"));
  EXPECT_LT(N("-100"), N("-99.99"));
  EXPECT_EQ(N("1.50"), N("1.5"));
  EXPECT_EQ(-BcdReal(), BcdReal());
}

// A negative count rounds left of the point: 1250 to -2 goes to hundreds, 1300. The carry may run
// through the whole number, as from 9.995 to 10.
TEST(BcdReal, RoundsToDecimalsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int decimals;
    const char* want;
  } cases[] = {
      {"12.345", 2, "12.35"}, {"-12.345", 2, "-12.35"}, {"12.344999", 2, "12.34"},
      {"2.5", 0, "3"},        {"-2.5", 0, "-3"},        {"0.5", 0, "1"},
      {"0.4999", 0, "0"},     {"9.995", 2, "10"},       {"0.004", 2, "0"},
      {"0.005", 2, ".01"},    {"1250", -2, "1300"},     {"12.3", 5, "12.3"},
      {"0.000001", 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N(c.value).Round(c.decimals).ToText(), c.want) << c.value << " to " << c.decimals;
  }
}

// Text that is no number gives 0, not an error. Otherwise the longest leading part that reads as a
// number counts, after any blanks or tabs.
TEST(BcdReal, ParsesAsValDoes) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", "0"},       {"   ", "0"},     {"abc", "0"},        {"-", "0"},
      {".", "0"},      {"  42", "42"},   {"-7.25", "-7.25"},  {"+3", "3"},
      {"12abc", "12"}, {"1.2.3", "1.2"}, {"0012.50", "12.5"}, {"-.5", "-.5"},
      {"1 2", "1"},    {"\t 9", "9"},    {"00000", "0"},      {".000", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(N(c.text).ToText(), c.want) << '"' << c.text << '"';
}

TEST(BcdReal, NumberTextIsTheShortestForm) {
  struct Case {
    BcdReal value;
    std::string want;
  } cases[] = {
      {N(".5"), ".5"},
      {N("-.5"), "-.5"},
      {BcdReal(0), "0"},
      {BcdReal(-12), "-12"},
      {N("12.250"), "12.25"},
      {N("100"), "100"},
      {N(".0012"), ".0012"},
      {N("65536"), "65536"},
      {N("1000000000000000000"), "1000000000000000000"},
      // The longest texts: the largest and the smallest magnitude, negative.
      {BcdReal(-1) / BcdReal(0), "-99999999999999" + std::string(49, '0')},
      {N("-." + std::string(63, '0') + "12345678901234"),
       "-." + std::string(63, '0') + "12345678901234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToText(), c.want);
    // The longest text here has 79 characters: minus, point, 63 zeros and 14 digits. WriteText
    // returns the length, so the check relies on no ending zero.
    char text[BcdReal::kLongestText];
    EXPECT_EQ(std::string(text, c.value.WriteText(text)), c.want);
  }
}

TEST(BcdReal, ConvertsToAndFromWholeNumbers) {
  EXPECT_EQ(BcdReal(32767).ToText(), "32767");
  EXPECT_EQ(BcdReal(-32768).ToText(), "-32768");
  EXPECT_EQ(N("2.5").ToInt(), 3);
  EXPECT_EQ(N("-2.5").ToInt(), -3);
  EXPECT_EQ(N("2.49").ToInt(), 2);
  EXPECT_EQ(N("99999999999").ToInt(), 2147483647);
  EXPECT_EQ(N("-99999999999").ToInt(), -2147483647 - 1);
  EXPECT_EQ(BcdReal(-9223372036854775807LL - 1).ToText(), "-9223372036854800000");
  EXPECT_DOUBLE_EQ(N("-12.5").ToDouble(), -12.5);
}

TEST(BcdReal, ScaledWholeNumbersAreExactDecimals) {
  EXPECT_EQ(BcdReal::Scaled(1234, 2), N("12.34"));
  EXPECT_EQ(BcdReal::Scaled(-5, 1), N("-.5"));
  EXPECT_EQ(BcdReal::Scaled(0, 2), BcdReal(0));
  EXPECT_EQ(BcdReal::Scaled(25, -2), BcdReal(2500));
  // Seventeen digits are more than the type holds, so both sides round up to 10^15.
  EXPECT_EQ(BcdReal::Scaled(99999999999999949, 2), N("999999999999999.49"));
}

TEST(BcdReal, ClampsBeyondTheExponentRange) {
  BcdReal big = N("1" + std::string(62, '0'));  // 10^62, still held
  EXPECT_EQ(Hex(big.ToBytes()), "7F 10 00 00 00 00 00 00");
  // Sixty-three 9s round up to 10^63, just past the range, so parsing itself stops at the largest
  // value.
  BcdReal largest = N(std::string(63, '9'));
  EXPECT_EQ(Hex((big * 1000).ToBytes()), "7F 99 99 99 99 99 99 99");
  EXPECT_EQ(big * 1000, largest);
  EXPECT_EQ(-big * 1000, -largest);
  // Dividing by zero gives the largest magnitude with the dividend's sign, except that 0 / 0 is 0.
  EXPECT_EQ(BcdReal(5) / 0, largest);
  EXPECT_EQ(BcdReal(-5) / 0, -largest);
  EXPECT_EQ(BcdReal(0) / 0, 0);
  BcdReal tiny = N("." + std::string(63, '0') + "1");  // 10^-64, the smallest held
  EXPECT_EQ(Hex(tiny.ToBytes()), "01 10 00 00 00 00 00 00");
  EXPECT_TRUE((tiny / 10).IsZero());
}

}  // namespace

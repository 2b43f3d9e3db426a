// BcdReal: the suite's number, an exact decimal real of 14 significant digits.
// Money and every other amount is computed with it, so 0.1 + 0.2 is exactly 0.3.
//
// Every result (sum, difference, product, quotient, parsed text) is rounded to 14
// significant digits, and Round() rounds to a number of decimals; both round a
// half away from zero, the one rounding rule of the suite. Values run from
// 0.1 x 10^-63 to 0.99999999999999 x 10^63 in magnitude: a result above that is
// clamped to the largest value of its sign, one below it becomes 0. A division by
// zero is clamped the same way (0 / 0 is 0). Nothing here throws.
//
// Stored form, 8 bytes, as every file of the suite holds it:
//   byte 0      top bit: sign (set = negative); low 7 bits: a power of ten, excess 64
//   bytes 1..7  14 packed decimal digits d1..d14, most significant first, the high
//               half-byte of each byte first
// The value is 0.d1d2...d14 x 10^(exponent - 64); zero has exponent byte 0 (and all
// its other bits clear when written). Examples: 41 10 00 .. is 1, 42 86 .. is 86,
// 43 10 .. is 100, C1 10 .. is -1, 45 65 53 60 .. is 65536.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace base {

class BcdReal {
 public:
  static constexpr int kDigits = 14;
  static constexpr int kByteSize = 8;

  // Zero.
  BcdReal() = default;
  // Whole numbers convert implicitly, so amounts compare and add with them directly.
  BcdReal(long long value);
  // Binary fractions are not exact decimals: parse a text instead.
  template <std::floating_point Binary>
  BcdReal(Binary) = delete;

  // The numeric value of a text as BASIC's VAL reads it: leading blanks skipped, an
  // optional sign, digits with at most one point; reading stops at the first
  // character that does not fit. An empty text or one without digits is 0.
  static BcdReal Parse(std::string_view text);
  // units x 10^-decimals: 1234 with 2 decimals is 12.34.
  static BcdReal Scaled(long long units, int decimals);

  // The number text: the shortest decimal form, no leading blank, "-" when negative,
  // no zero before the point (.5, -.5, 12, 12.25). Never an exponent form.
  std::string ToText() const;
  // The same text written into out, which holds at least kLongestText characters;
  // returns its length. For texts made by the thousand (report lines).
  static constexpr size_t kLongestText = 80;
  size_t WriteText(char* out) const;

  // The 8-byte stored form above.
  std::string ToBytes() const;
  // Reads the stored form. Exponent byte 0 (sign bit aside) reads as zero, as a
  // never-written field does. Fails, leaving value unchanged, when bytes is not 8
  // bytes long or holds a half-byte above 9.
  static platform::Status FromBytes(std::string_view bytes, BcdReal* value);

  // Rounded to the given number of decimals (negative: to tens, hundreds...).
  BcdReal Round(int decimals) const;
  // Rounded to a whole number, clamped to the range of int.
  int ToInt() const;
  // For display and conversions to binary formats only; never compute with it.
  double ToDouble() const;

  bool IsZero() const { return digits_ == 0; }
  bool IsNegative() const { return negative_; }

  BcdReal operator-() const;
  BcdReal& operator+=(const BcdReal& other);
  BcdReal& operator-=(const BcdReal& other);
  BcdReal& operator*=(const BcdReal& other);
  BcdReal& operator/=(const BcdReal& other);
  friend BcdReal operator+(BcdReal a, const BcdReal& b) { return a += b; }
  friend BcdReal operator-(BcdReal a, const BcdReal& b) { return a -= b; }
  friend BcdReal operator*(BcdReal a, const BcdReal& b) { return a *= b; }
  friend BcdReal operator/(BcdReal a, const BcdReal& b) { return a /= b; }

  friend bool operator==(const BcdReal& a, const BcdReal& b) = default;
  friend std::strong_ordering operator<=>(const BcdReal& a, const BcdReal& b);

 private:
  // The value sign x magnitude x 10^scale, rounded to 14 significant digits and
  // clamped to the range above.
  static BcdReal Normalized(bool negative, unsigned __int128 magnitude, long long scale);

  // Value = digits_ x 10^(exponent_ - 14); digits_ has exactly 14 digits (10^13 ..
  // 10^14 - 1) or is 0, and zero is never negative and has exponent_ 0, so equal
  // values have equal members.
  bool negative_ = false;
  int exponent_ = 0;
  uint64_t digits_ = 0;
};

}  // namespace base

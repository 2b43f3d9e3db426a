#include "base/bcd_real.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace base {

namespace {

using Wide = unsigned __int128;

constexpr uint64_t kBeyond = 100'000'000'000'000ULL;  // 10^14
constexpr int kMaxExponent = 63;                      // 7 bits, excess 64, 0 kept for zero
constexpr int kMinExponent = -63;
constexpr int kExponentBias = 64;
// A sum whose terms lie further apart than this is the larger term: the smaller one
// lies far below half a unit of the 14th digit.
constexpr int kWidestAlignment = 20;

// 10^0 .. 10^38, every power of ten a Wide holds.
constexpr int kLargestPower = 38;
constexpr auto kPowersOfTen = [] {
  std::array<Wide, kLargestPower + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= kLargestPower; ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

Wide PowerOfTen(int n) {
  return kPowersOfTen[n];
}

// The digits of n, in the narrowest type that holds it: most values of the suite
// fit 64 bits, whose arithmetic is many times faster than the wide type's.
template <typename Integer>
int DigitCount(Integer n) {
  // The highest power of ten the type holds.
  constexpr int kMost = sizeof(Integer) == sizeof(uint64_t) ? 19 : kLargestPower;
  int count = 0;
  while (count <= kMost && n >= static_cast<Integer>(kPowersOfTen[count])) ++count;
  return count;
}

// magnitude x 10^scale as exactly 14 digits, a half dropped rounded away from zero,
// with *scale moved to match.
template <typename Integer>
uint64_t FourteenDigits(Integer magnitude, long long* scale) {
  int count = DigitCount(magnitude);
  if (count > BcdReal::kDigits) {
    // Half away from zero: up exactly when what is dropped is at least half a unit.
    const auto unit = static_cast<Integer>(PowerOfTen(count - BcdReal::kDigits));
    const Integer dropped = magnitude % unit;
    magnitude /= unit;
    *scale += count - BcdReal::kDigits;
    if (dropped >= unit / 2) ++magnitude;
    if (magnitude == kBeyond) {
      magnitude /= 10;
      ++*scale;
    }
  } else if (count < BcdReal::kDigits) {
    magnitude *= static_cast<Integer>(PowerOfTen(BcdReal::kDigits - count));
    *scale -= BcdReal::kDigits - count;
  }
  return static_cast<uint64_t>(magnitude);
}

}  // namespace

BcdReal BcdReal::Normalized(bool negative, Wide magnitude, long long scale) {
  if (magnitude == 0) return BcdReal();
  const uint64_t digits = magnitude <= std::numeric_limits<uint64_t>::max()
                              ? FourteenDigits(static_cast<uint64_t>(magnitude), &scale)
                              : FourteenDigits(magnitude, &scale);
  long long exponent = scale + kDigits;
  if (exponent < kMinExponent) return BcdReal();
  BcdReal result;
  result.negative_ = negative;
  if (exponent > kMaxExponent) {
    result.exponent_ = kMaxExponent;
    result.digits_ = kBeyond - 1;
  } else {
    result.exponent_ = static_cast<int>(exponent);
    result.digits_ = digits;
  }
  return result;
}

BcdReal::BcdReal(long long value) : BcdReal(Scaled(value, 0)) {}

BcdReal BcdReal::Scaled(long long units, int decimals) {
  unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                           : static_cast<unsigned long long>(units);
  return Normalized(units < 0, magnitude, -static_cast<long long>(decimals));
}

BcdReal BcdReal::Parse(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Only the first 15 significant digits count: the 15th decides the rounding, and
  // with halves rounded away from zero nothing after it can change the result.
  constexpr int kKeptDigits = kDigits + 1;
  Wide magnitude = 0;
  long long scale = 0;
  int significant = 0;
  bool after_point = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '.' && !after_point) {
      after_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (significant == kKeptDigits) {
      if (!after_point) ++scale;
      continue;
    }
    if (magnitude != 0 || c != '0') ++significant;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (after_point) --scale;
  }
  return Normalized(negative, magnitude, scale);
}

std::string BcdReal::ToText() const {
  char text[kLongestText];
  return std::string(text, WriteText(text));
}

size_t BcdReal::WriteText(char* out) const {
  if (IsZero()) {
    out[0] = '0';
    return 1;
  }
  char digits[kDigits];
  uint64_t rest = digits_;
  for (int i = kDigits - 1; i >= 0; --i, rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
  int length = kDigits;
  while (digits[length - 1] == '0') --length;
  char* at = out;
  if (negative_) *at++ = '-';
  // The longest text: a sign, the point and 63 zeros before 14 digits.
  static_assert(kLongestText >= 2 + -kMinExponent + kDigits);
  if (exponent_ <= 0) {
    *at++ = '.';
    at = std::fill_n(at, -exponent_, '0');
    at = std::copy_n(digits, length, at);
  } else if (exponent_ >= length) {
    at = std::copy_n(digits, length, at);
    at = std::fill_n(at, exponent_ - length, '0');
  } else {
    at = std::copy_n(digits, exponent_, at);
    *at++ = '.';
    at = std::copy_n(digits + exponent_, length - exponent_, at);
  }
  return static_cast<size_t>(at - out);
}

std::string BcdReal::ToBytes() const {
  std::string bytes(kByteSize, '\0');
  if (IsZero()) return bytes;
  bytes[0] = static_cast<char>((negative_ ? 0x80 : 0) | (exponent_ + kExponentBias));
  uint64_t rest = digits_;
  for (int i = kByteSize - 1; i >= 1; --i) {
    int low = static_cast<int>(rest % 10);
    rest /= 10;
    int high = static_cast<int>(rest % 10);
    rest /= 10;
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

platform::Status BcdReal::FromBytes(std::string_view bytes, BcdReal* value) {
  if (bytes.size() != kByteSize) {
    return platform::Status::Error("A stored number is " + std::to_string(bytes.size()) +
                                   " bytes long instead of 8.");
  }
  uint64_t digits = 0;
  for (int i = 1; i < kByteSize; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte >> 4) > 9 || (byte & 0x0F) > 9) {
      return platform::Status::Error("A stored number is damaged (not a decimal digit).");
    }
    digits = digits * 100 + (byte >> 4) * 10 + (byte & 0x0F);
  }
  auto head = static_cast<unsigned char>(bytes[0]);
  int exponent = head & 0x7F;
  if (exponent == 0) {
    *value = BcdReal();
  } else {
    *value = Normalized((head & 0x80) != 0, digits, exponent - kExponentBias - kDigits);
  }
  return platform::Status::Ok();
}

BcdReal BcdReal::Round(int decimals) const {
  if (IsZero()) return *this;
  // Digits of digits_ that lie below the last decimal kept.
  long long dropped_count = -static_cast<long long>(decimals) - (exponent_ - kDigits);
  if (dropped_count <= 0) return *this;
  if (dropped_count > kDigits) return BcdReal();
  // Units up to 10^14 fit 64 bits, which divide much faster than the wide type.
  const uint64_t unit = static_cast<uint64_t>(PowerOfTen(static_cast<int>(dropped_count)));
  const uint64_t dropped = digits_ % unit;
  if (dropped == 0) return *this;
  uint64_t kept = digits_ / unit;
  if (dropped >= unit / 2) ++kept;
  return Normalized(negative_, kept, -static_cast<long long>(decimals));
}

int BcdReal::ToInt() const {
  BcdReal whole = Round(0);
  if (whole.IsZero()) return 0;
  constexpr int kIntDigits = std::numeric_limits<int>::digits10 + 1;
  if (whole.exponent_ > kIntDigits) {
    return whole.negative_ ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  long long magnitude =
      static_cast<long long>(whole.digits_ / PowerOfTen(kDigits - whole.exponent_));
  long long value = whole.negative_ ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

double BcdReal::ToDouble() const {
  std::string text = ToText();
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

BcdReal BcdReal::operator-() const {
  BcdReal result = *this;
  if (!IsZero()) result.negative_ = !negative_;
  return result;
}

BcdReal& BcdReal::operator+=(const BcdReal& other) {
  if (other.IsZero()) return *this;
  if (IsZero()) return *this = other;
  const BcdReal& big = exponent_ >= other.exponent_ ? *this : other;
  const BcdReal& small = exponent_ >= other.exponent_ ? other : *this;
  int apart = big.exponent_ - small.exponent_;
  if (apart > kWidestAlignment) return *this = big;
  Wide big_magnitude = Wide(big.digits_) * PowerOfTen(apart);
  Wide small_magnitude = small.digits_;
  long long scale = small.exponent_ - kDigits;
  if (big.negative_ == small.negative_) {
    return *this = Normalized(big.negative_, big_magnitude + small_magnitude, scale);
  }
  if (big_magnitude >= small_magnitude) {
    return *this = Normalized(big.negative_, big_magnitude - small_magnitude, scale);
  }
  return *this = Normalized(small.negative_, small_magnitude - big_magnitude, scale);
}

BcdReal& BcdReal::operator-=(const BcdReal& other) {
  return *this += -other;
}

BcdReal& BcdReal::operator*=(const BcdReal& other) {
  long long scale = (exponent_ - kDigits) + (other.exponent_ - kDigits);
  return *this = Normalized(negative_ != other.negative_, Wide(digits_) * other.digits_, scale);
}

BcdReal& BcdReal::operator/=(const BcdReal& other) {
  if (other.IsZero()) {
    if (IsZero()) return *this;
    return *this = Normalized(negative_, kBeyond - 1, kMaxExponent);
  }
  // 15 extra digits give a quotient of at least 15 digits, one more than is kept;
  // the remainder cannot move a rounding that is decided by the dropped digits.
  constexpr int kExtra = kDigits + 1;
  Wide quotient = Wide(digits_) * PowerOfTen(kExtra) / other.digits_;
  long long scale = static_cast<long long>(exponent_) - other.exponent_ - kExtra;
  return *this = Normalized(negative_ != other.negative_, quotient, scale);
}

std::strong_ordering operator<=>(const BcdReal& a, const BcdReal& b) {
  auto side = [](const BcdReal& x) { return x.IsZero() ? 0 : (x.negative_ ? -1 : 1); };
  if (side(a) != side(b)) return side(a) <=> side(b);
  auto order = a.exponent_ != b.exponent_ ? a.exponent_ <=> b.exponent_ : a.digits_ <=> b.digits_;
  return a.negative_ ? 0 <=> order : order;
}

}  // namespace base

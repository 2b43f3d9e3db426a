// Text and number formatting: fixed-width display texts, left-justified,
// right-justified, centred and fixed-decimal, and report lines laid out by a
// picture. Every number is a BcdReal, and every rounding here rounds a first
// dropped digit of 5 away from zero, as BcdReal does.
//
// The justifying routines return the text they make; FormatDecimal writes into the
// caller's variables, since it changes the value too. Nothing here fails; a width of
// 0 or less gives an empty text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bcd_real.h"

namespace toolkit {

// The source text is chosen by kind: kFormatText the text itself; kFormatNumberText
// the text as a number, "0" when its value is 0; any other kind the decimal text of
// number. FormatLeft gives the source, trimmed of blanks, padded on the right and cut
// to exactly width characters; FormatRight pads it on the left and keeps its last
// width characters.
constexpr int kFormatText = 1;
constexpr int kFormatNumberText = 2;
std::string FormatLeft(int kind, int width, int number, std::string_view text);
std::string FormatRight(int kind, int width, int number, std::string_view text);

// Centres text in width characters: half the spare room, remainder dropped, goes
// on each side; an odd remainder becomes one more blank on the right. The text is
// not trimmed first, and a text longer than width keeps its first width characters.
std::string FormatCenter(int width, std::string_view text);

// text = value with exactly decimals digits after the point and its integer part
// right-justified in width characters. value is rounded first and afterwards holds
// exactly the number shown; width grows to the integer part when that is wider.
void FormatDecimal(std::string& text, int& width, int decimals, base::BcdReal& value);

// One value of a picture line.
using PictureValue = std::variant<std::string, base::BcdReal>;

// Lays out values by a picture, as BASIC's PRINT USING does, and returns the line.
// Fields take the values in order; every other character prints unchanged.
//   "\" n blanks "\"   text field n + 2 wide: the value cut or blank-filled on the right
//   "#"                a digit position; "." among them the decimal point
//   "$$"               before the digits: one more digit position, and a dollar sign
//                      printed directly before the first digit
//   "_"                prints the next character unchanged
// A number is rounded to the decimals shown and right-aligned; a minus sign takes a
// digit position, and a whole part of 0 prints as "0" when a position is free.
// A number too wide for its positions prints in full with a "%" before it, so the
// line grows and the overflow shows (the report writers' overflow form).
// A number given to a text field prints its number text; a text given to a number
// field prints its numeric value. The line ends before the first field left without
// a value; values beyond the picture's fields are not used.
std::string FormatPicture(std::string_view picture, const std::vector<PictureValue>& values);

// One value of a picture line as Picture takes it: a text, viewed where it lies, or
// a number.
using PictureArgument = std::variant<std::string_view, base::BcdReal>;

// A picture of FormatPicture's, read once, for lines laid out by the thousand (a
// report's): the values are only viewed, and the line is appended to one the caller
// keeps.
class Picture {
 public:
  explicit Picture(std::string_view picture);

  void AppendTo(std::string& line, std::initializer_list<PictureArgument> values) const;
  void AppendTo(std::string& line, const PictureArgument* values, size_t count) const;

  // A field of the picture: its width in the line; for a number, the digit positions
  // before the point (a minus sign takes one), the decimals and whether a point or a
  // dollar shows.
  struct Field {
    enum class Kind { kNone, kText, kNumber };
    Kind kind = Kind::kNone;
    size_t width = 0;
    size_t whole_positions = 0;
    int decimals = 0;
    bool point = false;
    bool dollar = false;
  };

 private:
  // Characters printed as they are (a run of literals_), then a field, if any.
  struct Piece {
    size_t literal_begin = 0;
    size_t literal_length = 0;
    Field field;
  };
  std::string literals_;
  std::vector<Piece> pieces_;
};

}  // namespace toolkit

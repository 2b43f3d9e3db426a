// Text and number formatting: fixed-width display texts, left-justified,
// right-justified, centred and fixed-decimal. Every number is a BcdReal, and every rounding here
// rounds a first dropped digit of 5 away from zero, as BcdReal does.
//
// As everywhere in the toolkit, the routines write their results into the
// caller's variables; nothing fails. A width of 0 or less gives an empty text.
#pragma once

#include <string>
#include <string_view>

#include "data/bcd_real.h"

namespace toolkit {

// The source text is chosen by kind: 1 the text itself; 2 the text as a number,
// "0" when its value is 0 (kind becomes 1); any other kind the decimal text of
// number. FormatLeft sets text to the source, trimmed of blanks, padded on the
// right and cut to exactly width characters; FormatRight pads it on the left
// and keeps its last width characters.
void FormatLeft(int& kind, int width, int number, std::string& text);
void FormatRight(int& kind, int width, int number, std::string& text);

// Centres text in width characters: half the spare room, remainder dropped, goes
// on each side; an odd remainder becomes one more blank on the right. The text is
// not trimmed first, and a text longer than width keeps its first width characters.
void FormatCenter(int width, std::string& text);

// text = value with exactly decimals digits after the point and its integer part
// right-justified in width characters. value is rounded first and afterwards holds
// exactly the number shown; width grows to the integer part when that is wider.
void FormatDecimal(std::string& text, int& width, int decimals, data::BcdReal& value);

}  // namespace toolkit

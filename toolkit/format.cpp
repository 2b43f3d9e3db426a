/*
 * Turns texts and numbers into fixed-width display text and report lines. The functions that
 * justify left and right take their text from Source and then pad or cut it; FormatDecimal rounds
 * a number by way of its text and uses FormatRight for the part before the point. Picture works in
 * two stages: the constructor breaks the picture into pieces, a run of literal characters followed
 * by a field, and AppendTo walks the pieces, handing values to AppendText or AppendNumber.
 * AppendTo changes nothing in the Picture, so one picture serves many lines.
 */
#include "toolkit/format.h"

#include <algorithm>

#include "services/text.h"

namespace toolkit {

namespace {

// The source text of FormatLeft and FormatRight, trimmed.
std::string Source(int kind, int number, std::string_view text) {
  if (kind == kFormatNumberText) {
    // A nonzero number keeps its own spelling: 007 stays 007 and is not rewritten as 7.
    if (base::BcdReal::Parse(text).IsZero()) return "0";
  } else if (kind != kFormatText) {
    return std::to_string(number);
  }
  return services::TrimBlanks(text);
}

using Field = Picture::Field;

// A text field ("\", blanks, "\") starting at pos: its width, pos moved past it.
bool ReadTextField(std::string_view picture, size_t& pos, Field& field) {
  // On a mismatch pos and field stay as they were, so the caller can try another reading at the
  // same place.
  if (picture[pos] != '\\') return false;
  size_t end = picture.find_first_not_of(' ', pos + 1);
  if (end == std::string_view::npos || picture[end] != '\\') return false;
  field = Field{.kind = Field::Kind::kText, .width = end - pos + 1};
  pos = end + 1;
  return true;
}

// A number field starting at pos ("$$", "#", or "." before a "#"), pos moved past it.
bool ReadNumberField(std::string_view picture, size_t& pos, Field& field) {
  size_t at = pos;
  field = Field{.kind = Field::Kind::kNumber};
  if (picture.substr(at, 2) == "$$") {
    field.dollar = true;
    // Two characters give one digit position, the other being the dollar's: $$###.## is 8 wide
    // with 4 whole positions and 2 decimals.
    field.whole_positions = 1;
    at += 2;
  } else if (picture[at] != '#' && picture.substr(at, 2) != ".#") {
    return false;
  }
  for (; at < picture.size(); ++at) {
    if (picture[at] == '#') {
      field.point ? ++field.decimals : ++field.whole_positions;
    } else if (picture[at] == '.' && !field.point) {
      field.point = true;
    } else {
      break;
    }
  }
  field.width = at - pos;
  pos = at;
  return true;
}

// The number laid out in its field, appended to line.
void AppendNumber(std::string& line, const base::BcdReal& value, const Field& field) {
  base::BcdReal rounded = value.Round(field.decimals);
  // Taken after rounding, so the sign belongs to the digits that print.
  const bool negative = rounded.IsNegative();
  char text[base::BcdReal::kLongestText];
  std::string_view digits(text, (negative ? -rounded : rounded).WriteText(text));
  size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : digits.substr(point + 1);
  // A zero whole part is dropped and put back where a position is free: 0.5 in #.## gives 0.50,
  // but -0.5 gives -.50, since the minus sign holds the one position.
  if (whole == "0") whole = {};
  const size_t sign = negative ? 1 : 0;
  if (whole.empty() && sign < field.whole_positions) whole = "0";
  const size_t decimals = static_cast<size_t>(field.decimals);
  fraction = fraction.substr(0, decimals);
  const size_t length =
      sign + (field.dollar ? 1 : 0) + whole.size() + (field.point ? 1 + decimals : 0);
  const bool overflow = sign + whole.size() > field.whole_positions;
  // The subtraction cannot wrap below zero: without overflow, lead equals whole_positions less the
  // sign and the whole digits. 12.5 in $$###.## needs 6 of 8 characters, so 2 blanks lead; 1234 in
  // ### overflows and becomes %1234.
  const size_t lead = overflow ? 1 : field.width - length;
  // Written in place: a report lays out hundreds of thousands of these.
  const size_t start = line.size();
  line.resize(start + lead + length, '0');
  char* out = line.data() + start;
  out = overflow ? std::fill_n(out, 1, '%') : std::fill_n(out, lead, ' ');
  if (negative) *out++ = '-';
  if (field.dollar) *out++ = '$';
  out = std::copy(whole.begin(), whole.end(), out);
  if (field.point) {
    *out++ = '.';
    std::copy(fraction.begin(), fraction.end(), out);  // the zeros after it are there
  }
}

// The text laid out in a text field of width characters, appended to line.
void AppendText(std::string& line, std::string_view text, size_t width) {
  text = text.substr(0, width);
  line += text;
  line.append(width - text.size(), ' ');
}

}  // namespace

std::string FormatLeft(int kind, int width, int number, std::string_view text) {
  std::string source = Source(kind, number, text);
  source.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return source;
}

std::string FormatRight(int kind, int width, int number, std::string_view text) {
  std::string source = Source(kind, number, text);
  size_t size = static_cast<size_t>(std::max(width, 0));
  // A longer source loses its leading characters: 12345 in width 3 becomes 345. A caller that must
  // keep the digits widens first, as FormatDecimal does.
  return source.size() >= size ? source.substr(source.size() - size)
                               : std::string(size - source.size(), ' ') + source;
}

std::string FormatCenter(int width, std::string_view text) {
  std::string centred(text);
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) {
    pad /= 2;
    if (pad > 0) centred = std::string(pad, ' ') + centred + std::string(pad, ' ');
  }
  // Halving loses one blank of an odd remainder: abc in width 8 gets 2 on each side, and the
  // blanks added here supply the eighth character.
  return (centred + "  ").substr(0, static_cast<size_t>(std::max(width, 0)));
}

void FormatDecimal(std::string& text, int& width, int decimals, base::BcdReal& value) {
  std::string s = value.ToText();
  size_t point = s.find('.');
  if (point != std::string::npos) {
    size_t first_dropped = point + 1 + static_cast<size_t>(std::max(decimals, 0));
    char dropped = first_dropped < s.size() ? s[first_dropped] : '0';
    if (dropped >= '5') {
      // One unit of the last decimal shown; the digits past it are cut off below.
      base::BcdReal step =
          base::BcdReal::Parse(decimals > 0 ? "." + std::string(decimals - 1, '0') + "1" : "1");
      // Adding a whole unit and then cutting rounds away from zero, because the dropped digit is
      // at least 5: 2.345 at 2 decimals becomes 2.355 and is cut to 2.35.
      value += value.IsNegative() ? -step : step;
    }
    s = value.ToText();
    point = s.find('.');
  }
  std::string whole = point == std::string::npos ? s : (point == 0 ? "0" : s.substr(0, point));
  // FormatRight would cut leading digits, so width grows first: 9.996 at width 1 and 2 decimals
  // becomes 10.00 with width 2.
  width = std::max(width, static_cast<int>(whole.size()));
  text = FormatRight(kFormatText, width, 0, whole);
  if (decimals > 0) {
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1, decimals);
    fraction.resize(decimals, '0');
    text += "." + fraction;
  }
  value = base::BcdReal::Parse(text);
}

Picture::Picture(std::string_view picture) {
  Piece piece;
  size_t pos = 0;
  while (pos < picture.size()) {
    Field field;
    if (ReadTextField(picture, pos, field) || ReadNumberField(picture, pos, field)) {
      piece.field = field;
      pieces_.push_back(piece);
      piece = Piece();
      piece.literal_begin = literals_.size();
    } else if (picture[pos] == '_' && pos + 1 < picture.size()) {
      literals_ += picture[pos + 1];
      ++piece.literal_length;
      pos += 2;
    } else {
      // The characters up to the next one that may begin a field print as they are.
      size_t end = std::min(picture.find_first_of("\\#$._", pos + 1), picture.size());
      // The search began one past pos, so a lone $ or point that starts no field prints as itself
      // and the loop still moves on.
      literals_.append(picture.substr(pos, end - pos));
      piece.literal_length += end - pos;
      pos = end;
    }
  }
  if (piece.literal_length > 0) pieces_.push_back(piece);
}

void Picture::AppendTo(std::string& line, const PictureArgument* values, size_t count) const {
  size_t next = 0;
  for (const Piece& piece : pieces_) {
    line.append(literals_, piece.literal_begin, piece.literal_length);
    // A piece without a field can only be the last, pushed for trailing literals. A missing value
    // stops the line after the literals in front of its field.
    if (piece.field.kind == Field::Kind::kNone || next == count) return;
    const PictureArgument& value = values[next++];
    const auto* text = std::get_if<std::string_view>(&value);
    if (piece.field.kind == Field::Kind::kText) {
      char number[base::BcdReal::kLongestText];
      AppendText(
          line,
          text ? *text : std::string_view(number, std::get<base::BcdReal>(value).WriteText(number)),
          piece.field.width);
    } else {
      AppendNumber(line, text ? base::BcdReal::Parse(*text) : std::get<base::BcdReal>(value),
                   piece.field);
    }
  }
}

void Picture::AppendTo(std::string& line, std::initializer_list<PictureArgument> values) const {
  AppendTo(line, values.begin(), values.size());
}

std::string FormatPicture(std::string_view picture, const std::vector<PictureValue>& values) {
  std::vector<PictureArgument> viewed;
  viewed.reserve(values.size());
  for (const PictureValue& value : values) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      viewed.emplace_back(std::string_view(*text));
    } else {
      viewed.emplace_back(std::get<base::BcdReal>(value));
    }
  }
  std::string line;
  Picture(picture).AppendTo(line, viewed.data(), viewed.size());
  return line;
}

}  // namespace toolkit

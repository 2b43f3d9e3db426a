#include "toolkit/format.h"

#include <algorithm>

namespace toolkit {

namespace {

std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The source text of FormatLeft and FormatRight, trimmed.
std::string Source(int& kind, int number, const std::string& text) {
  if (kind == 2) {
    kind = 1;
    if (data::BcdReal::Parse(text).IsZero()) return "0";
  } else if (kind != 1) {
    return std::to_string(number);
  }
  return Trimmed(text);
}

}  // namespace

void FormatLeft(int& kind, int width, int number, std::string& text) {
  std::string source = Source(kind, number, text);
  size_t size = static_cast<size_t>(std::max(width, 0));
  source.resize(size, ' ');
  text = source;
}

void FormatRight(int& kind, int width, int number, std::string& text) {
  std::string source = Source(kind, number, text);
  size_t size = static_cast<size_t>(std::max(width, 0));
  text = source.size() >= size ? source.substr(source.size() - size)
                               : std::string(size - source.size(), ' ') + source;
}

void FormatCenter(int width, std::string& text) {
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) {
    pad /= 2;
    if (pad > 0) text = std::string(pad, ' ') + text + std::string(pad, ' ');
  }
  text = (text + "  ").substr(0, static_cast<size_t>(std::max(width, 0)));
}

void FormatDecimal(std::string& text, int& width, int decimals, data::BcdReal& value) {
  std::string s = value.ToText();
  size_t point = s.find('.');
  if (point != std::string::npos) {
    size_t first_dropped = point + 1 + static_cast<size_t>(std::max(decimals, 0));
    char dropped = first_dropped < s.size() ? s[first_dropped] : '0';
    if (dropped >= '5') {
      // One unit of the last decimal shown; the digits past it are cut off below.
      data::BcdReal step =
          data::BcdReal::Parse(decimals > 0 ? "." + std::string(decimals - 1, '0') + "1" : "1");
      value += value.IsNegative() ? -step : step;
    }
    s = value.ToText();
    point = s.find('.');
  }
  int kind = 1;
  std::string whole = point == std::string::npos ? s : (point == 0 ? "0" : s.substr(0, point));
  width = std::max(width, static_cast<int>(whole.size()));
  FormatRight(kind, width, 0, whole);
  text = whole;
  if (decimals > 0) {
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1, decimals);
    fraction.resize(decimals, '0');
    text += "." + fraction;
  }
  value = data::BcdReal::Parse(text);
}

}  // namespace toolkit

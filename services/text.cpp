/*
 * Trims blanks and raises letters without the C locale, leaving code page 437 letters above 127
 * unchanged.
 */
#include "services/text.h"

namespace services {

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // A text of blanks only has no first position to cut from; substr would throw.
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace services

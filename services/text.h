// Small text helpers every part of the suite uses on its code page 437 texts.
#pragma once

#include <string>
#include <string_view>

namespace services {

// The text without blanks at either end.
std::string TrimBlanks(std::string_view text);
// The text with the letters a..z in upper case; other bytes stay as they are.
std::string UpperCase(std::string_view text);

}  // namespace services

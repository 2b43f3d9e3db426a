// Code page 437, the character set of the suite's files and of the video buffer,
// and its Unicode equivalents for the way to and from a modern terminal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The glyph a byte shows on the screen (control bytes show their PC symbols).
char32_t Cp437ToUnicode(uint8_t byte);
// The byte a typed character stands for, or -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t code_point);
// Appends a character of the Basic Multilingual Plane (every glyph above) in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform

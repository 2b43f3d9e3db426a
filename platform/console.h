// Console output: the few messages the suite writes "to the console" and listing
// lines land on the same video buffer at the cursor, through an interpreter of the
// ANSI sequences the suite sends (SGR 0, 1 and 7), with line ends, scrolling at the
// bottom row and the bell.
#pragma once

#include <string_view>

namespace platform {

void ConsoleWrite(std::string_view bytes);
// Back to the console's normal attribute and no pending escape sequence.
void ResetConsole();

}  // namespace platform

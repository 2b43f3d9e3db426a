// Console output: the few messages the suite writes "to the console" and listing
// lines land on the same video buffer at the cursor, through an interpreter of the
// ANSI sequences the suite sends (SGR 0, 1 and 7), with line ends, scrolling at the
// bottom row and the bell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What the interpreter keeps between writes: the attributes SGR has set and an
// escape sequence begun but not yet ended. Each display has its own.
struct ConsoleState {
  bool bold = false;
  bool reverse = false;
  enum class Escape { kNone, kEscape, kSequence } escape = Escape::kNone;
  std::string parameters;

  uint8_t Attribute() const {
    uint8_t attribute = reverse ? 0x70 : 0x07;
    if (bold) attribute |= 0x08;
    return attribute;
  }
};

// Onto the display in use (CurrentDisplay).
void ConsoleWrite(std::string_view bytes);
// Back to the console's normal attribute and no pending escape sequence.
void ResetConsole();

}  // namespace platform

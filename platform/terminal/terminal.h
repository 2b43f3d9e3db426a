// The real terminal behind the video buffer, through ncursesw: code page 437 shown
// as Unicode, the PC attribute byte as colours (bright and blink included), only
// changed cells sent, DOS key codes made from the terminal's keys. A terminal
// smaller than 80 x 25 shows a message instead of a broken screen. Whatever way the
// program ends (its own end, a fatal message, a signal) the terminal is restored,
// and the last screen is printed on the restored terminal so a closing message
// stays readable, as it did on the PC.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/terminal/backend.h"

namespace platform {

// The colours a terminal can show: none (bright as bold, any background as reverse),
// eight (bright as bold), or sixteen and enough colour pairs for every attribute.
enum class TerminalColours { kNone, kEight, kSixteen };

// How a cell with a PC attribute byte is shown. Colours are numbered as terminals
// number them (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white,
// 8 more for bright); -1 is the terminal's own, where it has no colours.
struct CellLook {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};
CellLook LookOf(uint8_t attribute, TerminalColours colours);

// Thrown by the terminal's ReadKey when it can give no more keys: standard input has
// ended, or the user left a terminal too small to work in. The outer routine
// (program.h) ends the program with status 1 and the message, shown on a cleared
// screen first where on_screen is set.
struct TerminalLeft {
  std::string message;
  bool on_screen = false;
};

// The terminal of this process (standard input and output).
std::unique_ptr<ScreenBackend> OpenTerminal(Status* status);
// A terminal of type term on the given streams (term null: from TERM); used where
// the bytes sent must be measured.
std::unique_ptr<ScreenBackend> OpenTerminalOn(FILE* out, FILE* in, const char* term,
                                              Status* status);

}  // namespace platform

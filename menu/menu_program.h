// The menu program E$ZEB, the hub of the suite: the main screen with its seven-entry
// menu bar on row 1, six pull-down lists whose items start the suite's programs,
// and Exit. Choosing an item checks its password level, records the choice as the
// station's chain request and starts the item's program; when that program ends it
// starts the menu again, which reopens on the same list and item.
#pragma once

#include <array>
#include <string>

#include "startup/program_state.h"

namespace menu {

// AccessLevel[item 0..11][column 0..7]: the password level of each menu item.
using AccessLevels = std::array<std::array<int, 8>, 12>;

// What the menu program keeps while it runs: RunMenu makes one and hands it to the
// screens that read or move it.
struct MenuState {
  // Where the user is on the menu (MenuColumn, MenuItem): the bar entry 1..7 and the
  // item of its list. The sign-on screen and the chain request set them; the bar
  // and its pull-downs move them.
  int column = 1;
  int item = 1;
  // Items 1..10 of columns 1..6 are filled from the access table "Zb4.Mas".
  AccessLevels access_level{};
  bool time_clock_installed = false;
  bool punched_today = false;  // today's punch file of the time clock is there
};

// The program that serves an item ("" for none); Period item 1 is the time clock.
std::string ItemProgram(int column, int item);

// The menu program after start-up, on the state it made; it ends the program or
// starts another.
void RunMenu(startup::ProgramState& state);
// The frame, product line, key hint and status line of the main screen.
void DrawMainScreen(const startup::ProgramState& state);

}  // namespace menu

// The menu program E$ZEB, the hub of the suite: the main screen with its seven-entry
// menu bar on row 1, six pull-down lists whose items start the suite's programs,
// and Exit. Choosing an item checks its password level, records the choice as the
// station's chain request and starts the item's program; when that program ends it
// starts the menu again, which reopens on the same list and item.
#pragma once

#include <string>

#include "startup/program_state.h"

namespace menu {

// Where the user is on the menu: the bar entry 1..7 and the item of its list. The
// sign-on screen and the chain request set them; the bar and its pull-downs move them.
int& MenuColumn();
int& MenuItem();

// The program that serves an item ("" for none); Period item 1 is the time clock.
std::string ItemProgram(int column, int item);

// The menu program after start-up, on the state it made; it ends the program or
// starts another.
void RunMenu(startup::ProgramState& state);
// The frame, product line, key hint and status line of the main screen.
void DrawMainScreen(const startup::ProgramState& state);

}  // namespace menu

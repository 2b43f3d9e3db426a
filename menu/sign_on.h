// The sign-on screen, the password levels of the menu items and the daily time
// clock check of the menu program.
//
// Access table file "Zb4.Mas": random, 128-byte records, only record 1 used: 60
// signed 16-bit little-endian integers, the level of menu column g (1..6), item j
// (1..10) at byte 20 x (g - 1) + 2 x (j - 1); bytes 120..127 unused. Levels: 0
// nothing asked, 1 manager password, 2 comptroller password, 3 both in that order;
// any other value asks nothing.
#pragma once

#include <array>
#include <string>

#include "menu/menu_program.h"
#include "startup/program_state.h"

namespace menu {

extern const char kVersion[];      // "6.00c"
extern const char kProductName[];  // the name of the suite on the sign-on and main screens

// The 128 bytes of record 1 with the default levels.
std::string DefaultAccessRecord();
// Looks for the time clock program and today's punch file (time_clock_installed,
// punched_today).
void DetectTimeClock(MenuState& menu_state);
// Writes the default table when "Zb4.Mas" is missing or empty, then reads it into
// access_level.
void LoadAccessTable(MenuState& menu_state);
// Returns, or ends the menu by starting the time clock program. The capacity check
// on the way reloads the state's file table.
void ShowSignOn(startup::ProgramState& state, MenuState& menu_state);
// Asks the passwords the access level of an item of a menu column requires; false
// when one is wrong.
bool CheckAccess(const startup::ProgramState& state, const MenuState& menu_state, int column,
                 int item);

}  // namespace menu

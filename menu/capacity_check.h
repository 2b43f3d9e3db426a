// File capacity check on the sign-on screen: measures the first ten data files of
// the file table against their capacity and tells the user, with a beep, a problem
// line and a remedy, when one is full or at 93 % of it, or when a master file is
// missing from its drive. It only informs: no file is changed.
#pragma once

#include "startup/program_state.h"

namespace menu {

// Reloads the state's file table with the titles (item 0) and checks entries 1 to 10.
void RunCapacityCheck(startup::ProgramState& state);

}  // namespace menu

// What the station launcher (zeb-station) needs of the machine: the program of a
// station run as a child that keeps the terminal, and a key read from the terminal
// once it has ended, so that a station's login never just vanishes on an error.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// Runs the program file at path, in directory, with ZEB_STATION set to station,
// and waits for it (and for the programs it starts in its place). *exit_status: its
// status, or 128 + the signal that ended it. Fails, saying why, when it cannot be
// started at all.
Status RunStationProgram(const std::string& path, const std::string& directory, int station,
                         int* exit_status);

// Writes prompt to standard error and waits for one key of standard input (or its
// end); keys typed before the prompt do not count.
void WaitForKey(const std::string& prompt);

}  // namespace platform

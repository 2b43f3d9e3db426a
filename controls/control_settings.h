// The control settings editor E$CTL2: started by the menu for three of its items,
// it tells them apart by the station's chain request and returns to the menu.
#pragma once

namespace controls {

// The program after start-up; ends by starting the return program.
[[noreturn]] void RunControlSettings();

}  // namespace controls

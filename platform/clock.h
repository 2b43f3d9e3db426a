// The system clock in the forms the PC's operating system gave it.
#pragma once

#include <string>

namespace platform {

// Today as "MM-DD-YYYY".
std::string SystemDate();
// The time of day as "HH:MM:SS", 24-hour clock.
std::string SystemTime();

}  // namespace platform

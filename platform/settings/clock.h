// The system clock in the forms the PC's operating system gave it.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

// Today as "MM-DD-YYYY".
std::string SystemDate();
// The time of day as "HH:MM:SS", 24-hour clock.
std::string SystemTime();
// Fixes the clock at a moment (tests); nullopt gives the system clock back.
void FixClock(std::optional<std::time_t> moment);
// Waits that long. While the clock is fixed the wait takes no time: the fixed
// clock moves on by it instead, so that a test sees the wait without waiting.
void Wait(std::chrono::milliseconds span);

}  // namespace platform

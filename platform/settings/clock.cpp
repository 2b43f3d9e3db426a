/*
 * Formats the date and time and carries out waits against one clock: the moment FixClock has set,
 * or the system's when none is set.
 */
#include "platform/settings/clock.h"

#include <ctime>
#include <thread>

namespace platform {
namespace {

// The fixed clock, in milliseconds since the epoch.
std::optional<long long>& FixedMoment() {
  static std::optional<long long> moment;
  return moment;
}

std::string Format(const char* layout) {
  std::time_t now =
      FixedMoment() ? static_cast<std::time_t>(*FixedMoment() / 1000) : std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), layout, &local);
  return text;
}

}  // namespace

std::string SystemDate() {
  return Format("%m-%d-%Y");
}

std::string SystemTime() {
  return Format("%H:%M:%S");
}

void FixClock(std::optional<std::time_t> moment) {
  FixedMoment() =
      moment ? std::optional<long long>(static_cast<long long>(*moment) * 1000) : std::nullopt;
}

// A fixed clock counts in milliseconds so that short waits add up: from 10000, two waits of 600
// give 11200, which Format divides down to second 11.
void Wait(std::chrono::milliseconds span) {
  if (FixedMoment()) {
    *FixedMoment() += span.count();
    return;
  }
  std::this_thread::sleep_for(span);
}

}  // namespace platform

/*
 * Formats the local date and time as text from one moment, which FixClock can pin for both
 * functions until it is given nullopt.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {
namespace {

std::optional<std::time_t>& FixedMoment() {
  static std::optional<std::time_t> moment;
  return moment;
}

std::string Format(const char* layout) {
  std::time_t now = FixedMoment() ? *FixedMoment() : std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  // The longer layout, the date, needs 10 characters and the NUL.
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
  FixedMoment() = moment;
}

}  // namespace platform

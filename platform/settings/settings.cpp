/*
 * Reads the station's settings from the environment afresh at each call, treating an empty value
 * like an unset one. Each reader sets its output even when it returns an error, so a caller that
 * goes on after a failure still has a defined value. FlushesOff shares one process-wide flag with
 * SyncSetting.
 */
#include "platform/settings/settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

bool OnNetwork() {
  const char* value = std::getenv("ZEB_STATION");
  return value != nullptr && *value != '\0';
}

Status ConnectionNumber(int* number) {
  *number = 0;
  const char* value = std::getenv("ZEB_STATION");
  if (value == nullptr || *value == '\0') return Status::Ok();
  std::string text(value);
  // At most three digits keeps atoi within range: "007" gives 7 and "256" fails the range check
  // below, while "1000" or "-1" becomes 0 and fails there too.
  bool digits = text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
  int parsed = digits ? std::atoi(text.c_str()) : 0;
  if (parsed < 1 || parsed > 255) {
    return Status::Error("Setting ZEB_STATION=" + text +
                         " is not a connection number from 1 to 255");
  }
  *number = parsed;
  return Status::Ok();
}

Status HeadlessScreen(bool* headless) {
  const char* value = std::getenv("ZEB_SCREEN");
  *headless = false;
  if (value == nullptr || *value == '\0') return Status::Ok();
  if (std::string(value) == "headless") {
    *headless = true;
    return Status::Ok();
  }
  return Status::Error("Setting ZEB_SCREEN=" + std::string(value) +
                       " is not known: leave it unset for the terminal, or set it to headless");
}

namespace {
bool& FlushesHeldOff() {
  static bool held_off = false;
  return held_off;
}
}  // namespace

// Keeps the earlier flag so that an inner object, when it ends, leaves flushes off for the outer
// one; objects must therefore end in reverse order of their making.
FlushesOff::FlushesOff() : previous_(FlushesHeldOff()) {
  FlushesHeldOff() = true;
}

FlushesOff::~FlushesOff() {
  FlushesHeldOff() = previous_;
}

Status SyncSetting(bool* flush) {
  *flush = !FlushesHeldOff();
  // Unset or "on" keeps the value from the flag, so "on" does not override a living FlushesOff.
  const char* value = std::getenv("ZEB_SYNC");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "on") == 0) return Status::Ok();
  if (std::strcmp(value, "off") == 0) {
    *flush = false;
    return Status::Ok();
  }
  *flush = true;
  return Status::Error("Setting ZEB_SYNC=" + std::string(value) + " is neither on nor off");
}

Status LeaseSetting(bool* keep) {
  const char* value = std::getenv("ZEB_LEASE");
  *keep = true;
  if (value == nullptr || *value == '\0' || std::string(value) == "on") return Status::Ok();
  if (std::string(value) == "off") {
    *keep = false;
    return Status::Ok();
  }
  return Status::Error("Setting ZEB_LEASE=" + std::string(value) + " is neither on nor off");
}

}  // namespace platform

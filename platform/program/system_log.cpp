/*
 * Builds one line of text for each event and hands it to syslog. The store and station set earlier
 * are kept in one process-wide context, which LogEntryText reads afresh for each entry. LogEvent
 * then blanks the control characters, so the text LogEntryText returns by itself may still hold
 * them.
 */
#include "platform/program/system_log.h"

#include <syslog.h>

#include <cctype>
#include <filesystem>

#include "platform/settings/version.h"

namespace platform {
namespace {

struct LogContext {
  std::string store;
  int station = 0;
};

LogContext& Context() {
  static LogContext context;
  return context;
}

// The working directory /srv/store given as "." becomes "/srv/store/" and then loses its slash;
// the root "/" keeps it. If no absolute path comes out, the path is used as given.
std::string Absolute(const std::string& path) {
  std::error_code ignored;
  std::string absolute = std::filesystem::absolute(path, ignored).lexically_normal().string();
  if (absolute.empty()) return path;
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

// One line of printable characters: a name from the store cannot break the entry up.
std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
  }
  return line;
}

}  // namespace

void SetLogStore(const std::string& store) {
  Context().store = Absolute(store);
}

void SetLogStation(int station) {
  Context().station = station;
}

int LoggedStation() {
  return Context().station;
}

std::string LogEntryText(std::string_view message) {
  const LogContext& context = Context();
  // An unset store is worked out at each entry, so it follows a change of directory.
  std::string store = context.store.empty() ? Absolute(".") : context.store;
  return "store=" + store + " station=" + std::to_string(context.station) +
         " version=" + SuiteVersion() + ": " + std::string(message);
}

void LogEvent(LogLevel level, std::string_view message) {
  int priority = level == LogLevel::kError     ? LOG_ERR
                 : level == LogLevel::kWarning ? LOG_WARNING
                                               : LOG_NOTICE;
  static bool opened = false;
  if (!opened) {
    // The tag is the program's own name (E$ZEB, zeb-backup), as the system gives it.
    openlog(nullptr, LOG_PID, LOG_USER);
    opened = true;
  }
  // The "%s" keeps a percent sign in the message from being read as a format.
  syslog(priority, "%s", OneLine(LogEntryText(message)).c_str());
}

}  // namespace platform

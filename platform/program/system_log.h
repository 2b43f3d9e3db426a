// The suite's entries in the system log (syslog(3); journald keeps them, and
// `journalctl -t E\$ZEB` or `-t zeb-backup` finds them): a program's errors and the
// store events an administrator looks for afterwards (a station started or ended, a
// lock refused, a journal rolled back or set aside, a report or a backup that
// failed). Each entry names the program (the log's tag, with its process), the
// store, the station and the suite's version:
//
//   E$ZEB[4711]: store=/srv/store station=3 version=1.0.0: station 3 started
//
// Logging never stops or slows the work it reports: without a log service the
// entry is simply lost. Never log a password or anything else the store keeps
// secret.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { kError, kWarning, kNotice };

// What every later entry of this process names: the store directory (made
// absolute) and the station (0: none, as for most tools). Until set, the store is
// the current directory.
void SetLogStore(const std::string& store);
void SetLogStation(int station);
int LoggedStation();

void LogEvent(LogLevel level, std::string_view message);

// The text an entry of this process carries ("store=... station=... version=...:
// message"), for the tests that read entries back.
std::string LogEntryText(std::string_view message);

}  // namespace platform

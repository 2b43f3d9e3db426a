// Start-up: the sequence every program of the suite runs before anything of its
// own. It refuses an unset system clock, builds the terminal and box texts, loads
// StationSettings and FileTable from the configuration files of the store
// directory, finds this machine's station number, and takes the configuration
// files out of the station's network log. What it makes goes into the program's
// state (startup/program_state.h), which the program then hands down.
//
// A program that stops here (bad date, missing or damaged configuration file,
// station number too high) has shown one message, changed no data file, and ends
// with a non-zero status.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "services/station_settings.h"
#include "startup/program_state.h"

namespace startup {

// Ends in RunStartup's stops or returns with the state filled (all of it made
// anew); the index notices are installed too.
void RunStartup(ProgramState& state);
// The readers of the station file "Zb2.Mas" (its bytes) and the company file
// "ZbB1.MAS" (its text in the reader) that RunStartup runs once it has read them:
// they fill the station settings, the station file's reader finding this machine's
// station number on the way, and end the program as RunStartup does on damage.
void ReadStationFile(std::string_view bytes, services::StationSettingList& settings);
// As above, where the caller has already asked whether the store is marked as one
// machine's (Zb5.Mas): such a store is station 1 whatever ZEB_STATION says.
void ReadStationFile(std::string_view bytes, services::StationSettingList& settings,
                     bool single_machine);
void ReadCompanyFile(platform::TextReader& reader, services::StationSettingList& settings);
// Index messages (data/index_access.h) go to the notice band and wait for Esc.
void InstallIndexNotices();
// Ends the program with "File NAME Not Found" at row 10, column 10 unless the file exists.
void RequireFile(const std::string& name);
// Ends the program with one message naming a configuration file and what is wrong.
[[noreturn]] void ConfigurationError(const std::string& file_name, const std::string& problem);
// Ends the program with one message where every stop of the start-up shows it:
// row 10, column 10 of a cleared screen, in lines of at most 71 characters.
[[noreturn]] void StartupStop(const std::string& message);
// Ends the program unless the drive stands for a directory: the message names the
// setting and where it points.
void RequireDrive(char letter);

}  // namespace startup

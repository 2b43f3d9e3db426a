// Start-up: the sequence every program of the suite runs before anything of its
// own. It refuses an unset system clock, builds the terminal and box texts, loads
// StationSettings and FileTable from the configuration files of the store
// directory, finds this machine's station number, and takes the configuration
// files out of the station's network log.
//
// A program that stops here (bad date, missing or damaged configuration file,
// station number too high) has shown one message, changed no data file, and ends
// with a non-zero status.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace startup {

// Today as MM/DD/YY.
extern std::string TodayText;
// ANSI texts the suite writes to the console.
extern std::string BellText;     // 07h
extern std::string BoldText;     // ESC [1m
extern std::string ReverseText;  // bold, then ESC [7m
extern std::string NormalText;   // ESC [m
// One-character texts of the double-line box set, by code page 437 code:
// 185, 186, 187, 188, 200, 201, 202, 203, 204, 205, 206.
extern std::array<std::string, 11> BoxTexts;

// Ends in RunStartup's stops or returns with everything above loaded; the index
// notices are installed too.
void RunStartup();
// The readers of the station file "Zb2.Mas" (its bytes) and the company file
// "ZbB1.MAS" (its text in the reader) that RunStartup runs once it has read them:
// they fill StationSettings, the station file's reader finding this machine's
// station number on the way, and end the program as RunStartup does on damage.
void ReadStationFile(std::string_view bytes);
void ReadCompanyFile(platform::TextReader& reader);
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

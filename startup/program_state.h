// The values a program of the suite reads once start-up has made them: the station
// settings, the file table, today's date text, the terminal texts, the printer
// control texts and the program it returns to. The program's main routine makes one ProgramState,
// RunStartup fills it, and the program hands it down, by reference, to every routine that reads one
// of its values; nothing else holds them. It lives as long as the program's run.
#pragma once

#include <array>
#include <string>

#include "data/printer_texts.h"
#include "services/station_settings.h"
#include "startup/file_table.h"

namespace startup {

struct ProgramState {
  services::StationSettingList settings;  // StationSettings
  FileTableContents file_table;           // FileTable
  std::string today_text;                 // today as MM/DD/YY
  // ANSI texts the suite writes to the console.
  std::string bell_text;     // 07h
  std::string bold_text;     // ESC [1m
  std::string reverse_text;  // bold, then ESC [7m
  std::string normal_text;   // ESC [m
  // One-character texts of the double-line box set, by code page 437 code:
  // 185, 186, 187, 188, 200, 201, 202, 203, 204, 205, 206.
  std::array<std::string, 11> box_texts;
  // The printer control texts of the station's printer type, set by the start steps
  // of a program that prints; empty in the others.
  data::PrinterTexts printer_texts;
  // The program this one starts when it ends (E$ZEB for most, E$P42 for E$ACS1).
  std::string return_program;

  // The station number of settings item 7: 1..20, or 0 before start-up has set it.
  int StationNumber() const { return services::StationNumber(settings); }
};

}  // namespace startup

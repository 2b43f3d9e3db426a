// Chaining: how the programs of the suite hand the station to one another. Only
// one runs at a time; a program ends by starting the next one in its place.
//
// The chain request file "TCall." + station number (blanks removed) carries the
// menu column and item the user chose. Record 1 holds the two numbers as printed
// text: each a sign position (blank when positive), its digits and one blank, then
// CR LF; column 4, item 3 give the bytes " 4  3 \r\n". The menu writes it with
// 32-byte records; readers may use longer records (E$CTL2 reads 128) and take the
// first two numbers. The file stays until the user leaves through the menu's Exit.
#pragma once

#include <string>

#include "startup/program_state.h"

namespace startup {

// Record lengths of the chain request file: the menu writes and reads it with
// short records, the control settings editor reads it with long ones.
constexpr int kChainRecordShort = 32;
constexpr int kChainRecordLong = 128;

// The file of the station (StationNumber of the program's state).
std::string ChainRequestFile(int station);
// Writes the request for the program about to start. When the file cannot be
// written (a full disk, read-only media) the notice names it and the system's
// reason and waits for Esc; false then, and the caller starts nothing: the program
// would not know what was chosen. The station goes on where it was.
bool WriteChainRequest(int station, int column, int item);
// Reads record 1 of the chain request file with the given record length. False,
// with column and item unchanged, when the file does not hold two numbers.
bool ReadChainRequest(int station, int& column, int& item, int record_length);

// The steps every program takes right after start-up: the printer type of the
// station (programs that print), its own file out of the network log, the key
// tables, and the return program (into the state).
struct ProgramStart {
  std::string own_file;  // "ZEB.Exe", "E$CTL2.EXE" ...
  bool prints = false;
  std::string return_program;  // "E$ZEB" ...
};
void BeginProgram(ProgramState& state, const ProgramStart& start);

// Shows "Please Stand By...", ends this program and starts name in its place;
// command_line, when given, is what the started program receives. A program that
// is not installed, or whose file cannot be started, is not started: a notice
// names it (and why it cannot start), the user presses Esc, and StartProgram
// returns false so the caller can go on.
bool StartProgram(const std::string& name, const std::string& command_line = "");
// The end of a started program: the state's return program (the menu when the
// return program cannot be started). Does not return.
[[noreturn]] void ReturnToCaller(const ProgramState& state);

}  // namespace startup

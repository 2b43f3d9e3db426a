// The life of one program run: how it ends, how it hands the station to the next
// program, and the outer routine that runs a program's main routine on the real
// terminal or headless in a test.
//
// A program never calls exit() itself: ending unwinds to the outer routine (as a
// ProgramEnd), which restores the terminal first; in a test the outer routine simply
// reports what happened. Starting another program replaces this one where it stands
// (its files close as the program is replaced), so that a program file that turns
// out not to start comes back to the caller, which can tell the user and go on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

struct ProgramOutcome {
  enum class Kind { kEnded, kStarted };
  Kind kind = Kind::kEnded;
  int status = 0;
  std::string next_program;  // kStarted: the program named, as given
  std::string command_tail;  // kStarted: what it receives as its first argument
  std::string message;       // kEnded by FatalError: the message shown
};

// Thrown to unwind to the outer routine; nothing in between should catch it.
struct ProgramEnd {
  ProgramOutcome outcome;
};

// message: why the program stopped, for the outer routine (already on the screen).
[[noreturn]] void EndProgram(int status = 0, std::string_view message = "");
// Shows the message on the console on a cleared screen, from row 1, and ends with
// status 1.
[[noreturn]] void FatalError(std::string_view message);
// Starts the program file at path (found by FindProgram for name) in place of this
// one, passing tail as its first argument (none when empty): the last screen is
// shown, the terminal handed over, the program replaced. Returns only when the file
// cannot be started, with the system's reason ("Exec format error"); the terminal
// is this program's again. In a headless run the system is asked to start the file
// as a separate process, which is stopped at once; when it starts, the run ends
// with an outcome naming name.
Status ReplaceProgram(const std::string& name, const std::string& path, const std::string& tail);

// Looks for an installed program in the program directory, the name matched
// without regard to case, with or without ".EXE". A file that is there but cannot
// be run is found; starting it says why. Never in the current directory: that is
// the store, which every account of its group may write, and a program found
// there would run as whoever happens to start it.
bool FindProgram(const std::string& name, std::string* path);
// Size of the file of that name (without regard to case) in the program
// directory; 0 where none is there.
long long ProgramFileSize(const std::string& file_name);
// Directory of the running executable (a test may point it elsewhere).
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& directory);

// What this program was started with: its first argument, or empty.
const std::string& CommandTail();

// Outer routine of an executable: opens the terminal, runs main_routine, restores the
// terminal and exits. Returns the exit status.
int RunProgram(int argc, char** argv, const std::function<void()>& main_routine);
// Outer routine of a test: runs main_routine on the installed (headless) backend.
ProgramOutcome RunHeadless(const std::function<void()>& main_routine,
                           const std::string& command_tail = "");

}  // namespace platform

// The life of one program run: how it ends, how it hands the station to the next
// program, and the outer routine that runs a program's main routine on the real
// terminal or headless in a test.
//
// A program never calls exit() or exec() itself. Ending and starting another
// program unwind to the outer routine (as a ProgramEnd), which restores the
// terminal first; in a test the outer routine simply reports what happened.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
// Shows the message on the console (the screen at the cursor) and ends with status 1.
[[noreturn]] void FatalError(std::string_view message);
// Ends this program and starts the program file found by FindProgram in its place,
// passing tail as its first argument (none when empty). The caller checks first
// that the program is installed.
[[noreturn]] void ReplaceProgram(const std::string& name, const std::string& tail);

// Looks for an installed program: in the program directory, then in the current
// directory, the name matched without regard to case, with or without ".EXE".
bool FindProgram(const std::string& name, std::string* path);
// Directory of the running executable (a test may point it elsewhere).
std::string ProgramDirectory();
void SetProgramDirectory(const std::string& directory);

// What this program was started with: its first argument, or empty.
const std::string& CommandTail();

// Outer routine of an executable: opens the terminal, runs main_routine, restores the
// terminal and then exits or starts the next program. Returns the exit status.
int RunProgram(int argc, char** argv, const std::function<void()>& main_routine);
// Outer routine of a test: runs main_routine on the installed (headless) backend.
ProgramOutcome RunHeadless(const std::function<void()>& main_routine,
                           const std::string& command_tail = "");

}  // namespace platform

#include "platform/program/program.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <vector>

#include "platform/locks/program_lock.h"
#include "platform/program/server_wait.h"
#include "platform/program/system_log.h"
#include "platform/settings/settings.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless.h"
#include "platform/terminal/terminal.h"
#include "platform/video/cp437.h"
#include "platform/video/text_wrap.h"

extern char** environ;

namespace platform {
namespace {

std::string& TailStorage() {
  static std::string tail;
  return tail;
}

std::string& DirectoryOverride() {
  static std::string directory;
  return directory;
}

// True in an executable's run: a start replaces the process. A headless run in a
// test only finds out whether the start would succeed.
bool& ReplacesItself() {
  static bool replaces = false;
  return replaces;
}

// A fatal message goes to the console on a cleared screen, from the top: whatever
// was drawn before (a menu, a form) must not hide it or be taken for part of it.
void ShowFatalMessage(std::string_view message) {
  Video().Clear();
  Video().cursor_row = 1;
  Video().cursor_col = 1;
  ResetConsole();
  // Broken at blanks: a line of the full width would leave the cursor past the
  // edge, so one column is left free.
  std::string text;
  for (const std::string& line : WrapText(message, kScreenCols - 1)) text += line + "\r\n";
  ConsoleWrite(text);
}

// Asks the system to start the file as a process of its own and stops that process
// at once: the answer execv would give, without leaving the test run.
Status TryStart(const std::string& path, char* const* args) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, path.c_str(), &quiet, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (error != 0) return Status::Error(ErrorWords(error));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return Status::Ok();
}

// The size of the regular file at path (an installation may link its programs
// in: the program directory is the administrator's), or -1.
long long RegularFileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Finds one of the names in the program directory, ignoring case.
bool FindInstalled(std::initializer_list<std::string> names, std::string* path) {
  std::string directory = ProgramDirectory();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    bool named = std::any_of(names.begin(), names.end(), [entry](const std::string& name) {
      return strcasecmp(entry->d_name, name.c_str()) == 0;
    });
    std::string candidate = directory + "/" + entry->d_name;
    if (named && RegularFileSize(candidate) >= 0) {
      *path = candidate;
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string Utf8Row(int row) {
  std::string line;
  for (unsigned char byte : Video().RowText(row)) AppendUtf8(line, Cp437ToUnicode(byte));
  return line;
}

// After the terminal is given back: a program that stops on an error says why on
// standard error too (what stays on the terminal, or in the login's log, once the
// screen is gone), and the system log keeps it with the end of the station.
void ReportEnd(const ProgramOutcome& outcome) {
  std::string why = outcome.message;
  if (why.empty() && outcome.status != 0) {
    // A stop that only drew its message: the screen's text is the message.
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string line = Utf8Row(row);
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) why += (why.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    }
  }
  if (outcome.status != 0 && !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), why.c_str());
    LogEvent(LogLevel::kError, why);
  }
  if (LoggedStation() != 0 && HoldsProgramLock()) {
    LogEvent(LogLevel::kNotice, "station " + std::to_string(LoggedStation()) + " ended, status " +
                                    std::to_string(outcome.status));
  }
}

// How a run ends that its terminal left (FatalError's ending, reached from below).
ProgramOutcome Left(const TerminalLeft& left) {
  if (left.on_screen) ShowFatalMessage(left.message);
  ProgramOutcome outcome;
  outcome.status = 1;
  outcome.message = left.message;
  return outcome;
}

}  // namespace

void EndProgram(int status, std::string_view message) {
  ProgramEnd end;
  end.outcome.status = status;
  end.outcome.message = std::string(message);
  throw end;
}

void FatalError(std::string_view message) {
  ShowFatalMessage(message);
  EndProgram(1, message);
}

Status ReplaceProgram(const std::string& name, const std::string& path, const std::string& tail) {
  std::string file = path;
  std::string argument = tail;
  std::vector<char*> args = {file.data()};
  if (!argument.empty()) args.push_back(argument.data());
  args.push_back(nullptr);
  if (!ReplacesItself()) {
    Status started = TryStart(file, args.data());
    if (!started.ok()) return started;
    ProgramEnd end;
    end.outcome.kind = ProgramOutcome::Kind::kStarted;
    end.outcome.next_program = name;
    end.outcome.command_tail = tail;
    throw end;
  }
  // What this program still holds in its output buffers (a printer pipe) is written
  // out; its files close with the exec, and their locks go with them.
  std::fflush(nullptr);
  UpdateScreen();
  Backend().SuspendForExec();
  HandOnProgramLock(true);
  execv(file.c_str(), args.data());
  int error = errno;
  HandOnProgramLock(false);
  Backend().ResumeAfterExec();
  return Status::Error(ErrorWords(error));
}

std::string ProgramDirectory() {
  if (!DirectoryOverride().empty()) return DirectoryOverride();
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return ".";
  std::string path(buffer, n);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void SetProgramDirectory(const std::string& directory) {
  DirectoryOverride() = directory;
}

bool FindProgram(const std::string& name, std::string* path) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  return FindInstalled({name, name + ".EXE"}, path);
}

long long ProgramFileSize(const std::string& file_name) {
  std::string path;
  if (file_name.empty() || file_name.find('/') != std::string::npos ||
      !FindInstalled({file_name}, &path)) {
    return 0;
  }
  return std::max(RegularFileSize(path), 0LL);
}

const std::string& CommandTail() {
  return TailStorage();
}

int RunProgram(int argc, char** argv, const std::function<void()>& main_routine) {
  TailStorage() = argc > 1 ? argv[1] : "";
  ReplacesItself() = true;
  bool headless = false;
  Status setting = HeadlessScreen(&headless);
  if (!setting.ok()) {
    std::fprintf(stderr, "%s\n", setting.message().c_str());
    return 1;
  }
  if (headless) {
    // No terminal: the program runs until it first waits for a key (benchmarks).
    InstallHeadless();
  } else {
    Status opened;
    std::unique_ptr<ScreenBackend> terminal = OpenTerminal(&opened);
    if (!opened.ok()) {
      std::fprintf(stderr, "%s\n", opened.message().c_str());
      return 1;
    }
    InstallBackend(std::move(terminal));
    StartServerWatchForStore();
  }

  ProgramOutcome outcome;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    outcome = end.outcome;
  } catch (const KeysExhausted&) {
    outcome.status = 0;
  } catch (const TerminalLeft& left) {
    outcome = Left(left);
  } catch (const std::exception& error) {
    Backend().Close(Video());
    std::fprintf(stderr, "Program error: %s\n", error.what());
    LogEvent(LogLevel::kError, std::string("Program error: ") + error.what());
    return 2;
  }

  StopServerWatch();
  Backend().Close(Video());
  ReportEnd(outcome);
  return outcome.status;
}

ProgramOutcome RunHeadless(const std::function<void()>& main_routine,
                           const std::string& command_tail) {
  TailStorage() = command_tail;
  ReplacesItself() = false;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    return end.outcome;
  } catch (const TerminalLeft& left) {
    return Left(left);
  }
  return ProgramOutcome();
}

}  // namespace platform

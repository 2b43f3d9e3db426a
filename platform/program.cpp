/*
 * Carries one run from its outer routine to its end, and from there into the next program. The
 * main routine runs inside RunProgram or RunHeadless; EndProgram, FatalError and ReplaceProgram
 * leave it by throwing a ProgramEnd whose outcome says what to do next. RunProgram acts on that
 * outcome after the stack has unwound, closing the screen or replacing the process, while
 * RunHeadless just returns it. The command tail and the directory override are process-wide state.
 */
#include "platform/program.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/terminal.h"

namespace platform {
namespace {

std::string& TailStorage() {
  static std::string tail;
  return tail;
}

// Empty means no override is set, and ProgramDirectory then asks the system.
std::string& DirectoryOverride() {
  static std::string directory;
  return directory;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Finds name or name.EXE in one directory, ignoring case.
bool FindIn(const std::string& directory, const std::string& name, std::string* path) {
  // A directory that cannot be opened counts as one without the program, so FindProgram goes on to
  // its next place.
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  std::string with_ext = name + ".EXE";
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 ||
        strcasecmp(entry->d_name, with_ext.c_str()) == 0) {
      std::string candidate = directory + "/" + entry->d_name;
      // A matching name that is a folder or lacks execute permission does not end the search: for
      // "menu", a folder "Menu" is passed over and "MENU.EXE" can still be found.
      if (IsExecutableFile(candidate)) {
        *path = candidate;
        found = true;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

void EndProgram(int status, std::string_view message) {
  ProgramEnd end;
  end.outcome.status = status;
  end.outcome.message = std::string(message);
  throw end;
}

void FatalError(std::string_view message) {
  ConsoleWrite(std::string(message) + "\r\n");
  EndProgram(1, message);
}

void ReplaceProgram(const std::string& name, const std::string& tail) {
  ProgramEnd end;
  end.outcome.kind = ProgramOutcome::Kind::kStarted;
  end.outcome.next_program = name;
  end.outcome.command_tail = tail;
  throw end;
}

std::string ProgramDirectory() {
  if (!DirectoryOverride().empty()) return DirectoryOverride();
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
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
  // A slash would let the name lead out of the two directories searched.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  return FindIn(ProgramDirectory(), name, path) || FindIn(".", name, path);
}

const std::string& CommandTail() {
  return TailStorage();
}

int RunProgram(int argc, char** argv, const std::function<void()>& main_routine) {
  TailStorage() = argc > 1 ? argv[1] : "";
  const char* screen = std::getenv("ZEB_SCREEN");
  if (screen != nullptr && std::string(screen) == "headless") {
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
  }

  ProgramOutcome outcome;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    outcome = end.outcome;
  } catch (const KeysExhausted&) {
    // Running out of keys is a normal end with status 0, unlike the exceptions below, which return
    // 2.
    outcome.status = 0;
  } catch (const std::exception& error) {
    Backend().Close(Video());
    std::fprintf(stderr, "Program error: %s\n", error.what());
    return 2;
  }

  if (outcome.kind == ProgramOutcome::Kind::kEnded) {
    Backend().Close(Video());
    return outcome.status;
  }

  std::string path;
  // Looked up before the terminal is suspended, so a missing program only needs the ordinary
  // close.
  if (!FindProgram(outcome.next_program, &path)) {
    Backend().Close(Video());
    std::fprintf(stderr, "Program %s is not installed\n", outcome.next_program.c_str());
    return 1;
  }
  Backend().SuspendForExec();
  std::vector<char*> args;
  args.push_back(path.data());
  // An empty tail adds no argument, so the next program sees argc 1 and an empty CommandTail.
  if (!outcome.command_tail.empty()) args.push_back(outcome.command_tail.data());
  args.push_back(nullptr);
  execv(path.c_str(), args.data());
  // Reached only when execv failed, since success replaces the process; the terminal is taken back
  // before it is closed.
  Backend().ResumeAfterExec();
  Backend().Close(Video());
  std::perror(("Cannot start " + path).c_str());
  return 1;
}

// Only ProgramEnd is caught, so other exceptions reach the caller. A main routine that simply
// returns gives kEnded with status 0.
ProgramOutcome RunHeadless(const std::function<void()>& main_routine,
                           const std::string& command_tail) {
  TailStorage() = command_tail;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    return end.outcome;
  }
  return ProgramOutcome();
}

}  // namespace platform

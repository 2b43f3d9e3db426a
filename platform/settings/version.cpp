/*
 * Builds the version line from the build's constants and answers --version and --help, turning the
 * outcome of the write into an exit status.
 */
#include "platform/settings/version.h"

#include <cstdio>
#include <cstring>

#include "zeb_revision.h"

namespace platform {

const char* SuiteVersion() {
  return ZEB_SUITE_VERSION;
}

const char* SourceRevision() {
  return ZEB_SOURCE_REVISION;
}

std::string VersionLine(std::string_view program) {
  std::string line = std::string(program) + " (store suite) " + SuiteVersion();
  if (*SourceRevision() != '\0') line += std::string(", revision ") + SourceRevision();
  return line;
}

int PrintVersion(std::string_view program) {
  std::printf("%s\n", VersionLine(program).c_str());
  // Output is buffered, so a full disk may show only at the flush; ferror also catches an earlier
  // failed write.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int PrintHelp(std::string_view help) {
  // Written by length, as a string_view need not end in a zero byte.
  std::fwrite(help.data(), 1, help.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

bool AnswerVersionOrHelp(int argc, char** argv, std::string_view program, std::string_view help,
                         int* status) {
  // With further arguments the program handles them itself, and *status stays untouched.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    *status = PrintVersion(program);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    *status = PrintHelp(help);
  } else {
    return false;
  }
  return true;
}

}  // namespace platform

// Which build of the suite this is: the build version (set once, in the top
// CMakeLists.txt) and the source revision it was built from, where that was known.
// Every program and tool answers --version with VersionLine, the log carries the
// version on every line, and a backup records it. The version text the menu shows
// on its screens is the suite's own and is not this one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "1.0.0".
const char* SuiteVersion();
// "764ad34abcde" or "764ad34abcde-dirty"; empty where the build did not know it.
const char* SourceRevision();
// One line: "E$ZEB (store suite) 1.0.0, revision 764ad34abcde".
std::string VersionLine(std::string_view program);

// The answer of a program to --version or --help, when argv is exactly the program
// name and one of the two: prints the version line or the help to standard output,
// touching neither the terminal nor a store, sets *status (0, or 1 when standard
// output could not be written) and returns true. Returns false for anything else.
bool AnswerVersionOrHelp(int argc, char** argv, std::string_view program, std::string_view help,
                         int* status);
// The same two answers for a tool that reads its options itself.
int PrintVersion(std::string_view program);
int PrintHelp(std::string_view help);

}  // namespace platform

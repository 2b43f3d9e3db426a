// E$ACS1, the A/R account summary: start-up, then the report.
#include "ar_summary/ar_summary.h"
#include "platform/program/program.h"
#include "platform/settings/version.h"
#include "startup/startup.h"

namespace {

const char kHelp[] =
    "usage: E$ACS1\n"
    "The A/R account summary of the store suite, started by the billing program E$P42\n"
    "(not part of this suite) or from a shell in the store directory; it prints to the\n"
    "station's printer destination (ZEB_PRINTER) and then starts E$P42, or the menu\n"
    "while E$P42 is not installed.\n";

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // A version or help request ends the program here with the status that call set, before any
  // start-up work.
  if (platform::AnswerVersionOrHelp(argc, argv, "E$ACS1", kHelp, &status)) return status;
  return platform::RunProgram(argc, argv, [] {
    // One state serves the whole run: start-up works on it first, then the report gets it. It
    // lives until the function given to RunProgram returns.
    startup::ProgramState state;
    startup::RunStartup(state);
    ar_summary::RunAccountSummary(state);
  });
}

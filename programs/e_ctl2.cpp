// E$CTL2, the control settings editor: start-up, then the function the menu asked for.
#include "controls/control_settings.h"
#include "platform/program/program.h"
#include "platform/settings/version.h"
#include "startup/startup.h"

namespace {

const char kHelp[] =
    "usage: E$CTL2\n"
    "The control settings editor of the store suite (A/R control, retail controls,\n"
    "review of today's transactions), started by the menu E$ZEB for the item chosen\n"
    "there, in the store directory; it returns to the menu.\n";

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // When the arguments were a version or help request, the answer is the whole run and status is
  // the exit code.
  if (platform::AnswerVersionOrHelp(argc, argv, "E$CTL2", kHelp, &status)) return status;
  return platform::RunProgram(argc, argv, [] {
    startup::ProgramState state;
    // Start-up has to come first, since the editor is handed the state that start-up worked on.
    startup::RunStartup(state);
    controls::RunControlSettings(state);
  });
}

// E$ZEB, the menu program: start-up, then the menu.
#include "menu/menu_program.h"
#include "platform/program/program.h"
#include "platform/settings/version.h"
#include "startup/startup.h"
#include "toolkit/dos_helpers.h"

namespace {

const char kHelp[] =
    "usage: E$ZEB\n"
    "The menu of the store suite, started in the store directory (the current\n"
    "directory holds the configuration files) on a terminal of at least 80 x 25.\n"
    "ZEB_STATION names the station (1 to the store's number of stations); see\n"
    "README, \"Settings\", for the other settings. zeb-station --store DIR --station N\n"
    "checks a store and a station and starts the menu in it.\n";

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // Tested before RunProgram, so that asking for the version or help neither clears the command
  // tail nor starts the menu.
  if (platform::AnswerVersionOrHelp(argc, argv, "E$ZEB", kHelp, &status)) return status;
  return platform::RunProgram(argc, argv, [] {
    // Comes before start-up, so that start-up and the menu both run with the tail already cleared.
    // The other steps share the state declared next, which lasts as long as the menu runs.
    toolkit::ClearCommandTail();
    startup::ProgramState state;
    startup::RunStartup(state);
    menu::RunMenu(state);
  });
}

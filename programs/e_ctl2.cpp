// E$CTL2, the control settings editor: start-up, then the function the menu asked for.
#include "controls/control_settings.h"
#include "platform/program.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    startup::RunStartup();
    controls::RunControlSettings();
  });
}

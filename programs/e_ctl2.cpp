// E$CTL2: start-up, then the program's own work.
#include "platform/program.h"
#include "startup/program_banner.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    startup::RunStartup();
    startup::ShowProgramBanner("E$CTL2");
  });
}

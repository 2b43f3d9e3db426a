// E$ZEB, the menu program: start-up, then the menu.
#include "menu/menu_program.h"
#include "platform/program.h"
#include "startup/startup.h"
#include "toolkit/dos_helpers.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    toolkit::ClearCommandTail();
    startup::RunStartup();
    menu::RunMenu();
  });
}

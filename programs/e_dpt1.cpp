// E$DPT1, the department sales editor: start-up, then the editor.
#include "dept_sales/dept_sales.h"
#include "platform/program/program.h"
#include "platform/settings/version.h"
#include "startup/startup.h"

namespace {

const char kHelp[] =
    "usage: E$DPT1\n"
    "The department sales editor of the store suite, started by the menu E$ZEB in the\n"
    "store directory; it returns to the menu.\n";

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // True means the request has been answered, so main leaves without creating a program state.
  if (platform::AnswerVersionOrHelp(argc, argv, "E$DPT1", kHelp, &status)) return status;
  return platform::RunProgram(argc, argv, [] {
    startup::ProgramState state;
    // The editor takes over the state only after start-up has returned; both run inside
    // RunProgram, whose result is the exit code.
    startup::RunStartup(state);
    dept_sales::RunDepartmentSales(state);
  });
}

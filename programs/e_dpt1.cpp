// E$DPT1, the department sales editor: start-up, then the editor.
#include "dept_sales/dept_sales.h"
#include "platform/program.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    startup::RunStartup();
    dept_sales::RunDepartmentSales();
  });
}

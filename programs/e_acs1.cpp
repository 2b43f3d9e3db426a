// E$ACS1, the A/R account summary: start-up, then the report.
#include "ar_summary/ar_summary.h"
#include "platform/program.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, [] {
    startup::RunStartup();
    ar_summary::RunAccountSummary();
  });
}

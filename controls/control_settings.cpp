#include "controls/control_settings.h"

#include "startup/chaining.h"

namespace controls {

void RunControlSettings() {
  startup::BeginProgram({.own_file = "E$CTL2.EXE", .return_program = "E$ZEB"});
  int column = 0;
  int item = 0;
  startup::ReadChainRequest(column, item, startup::kChainRecordLong);
  // Review of transactions (1, 2), retail controls (2, 3) and A/R control (4, 3)
  // are served here once they are built; any other pair goes straight back.
  startup::ReturnToCaller();
}

}  // namespace controls

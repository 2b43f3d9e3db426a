/*
 * Turns the station's chain request into at most one editor call and then hands control to the
 * return program, so an editor has to return here for the run to end properly.
 */
#include "controls/control_settings.h"

#include "startup/chaining.h"
#include "startup/record_lengths.h"
#include "toolkit/messages.h"

namespace controls {

void ShowProblem(std::string_view message) {
  toolkit::NoticeWaitEsc(message);
}

void RunControlSettings() {
  startup::BeginProgram({.own_file = "E$CTL2.EXE", .return_program = "E$ZEB"});
  // Zeros match no branch below.
  int column = 0;
  int item = 0;
  startup::ReadChainRequest(column, item, startup::kChainRecordLong);
  if (column == 1 && item == 2) {
    startup::CheckRecordLengths(startup::kTransactionReviewRecordFiles);
    ReviewTransactions();
  } else if (column == 2 && item == 3) {
    EditRetailControls();
  } else if (column == 4 && item == 3) {
    EditArControl();
  }
  startup::ReturnToCaller();
}

}  // namespace controls

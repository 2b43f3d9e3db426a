/*
 * Runs at most one screen per start, picked by the column and item of the chain request, then
 * returns to the caller even if none matched.
 */
#include "controls/control_settings.h"

#include "startup/chaining.h"
#include "startup/record_lengths.h"
#include "toolkit/messages.h"

namespace controls {

void ShowProblem(std::string_view message) {
  toolkit::NoticeWaitEsc(message);
}

void RunControlSettings(startup::ProgramState& state) {
  startup::BeginProgram(state, {.own_file = "E$CTL2.EXE", .return_program = "E$ZEB"});
  // Zeros match no branch below, so a request that leaves them unset opens no screen.
  int column = 0;
  int item = 0;
  startup::ReadChainRequest(state.StationNumber(), column, item, startup::kChainRecordLong);
  if (column == 1 && item == 2) {
    startup::CheckRecordLengths(state.file_table, startup::kTransactionReviewRecordFiles);
    ReviewTransactions(state);
  } else if (column == 2 && item == 3) {
    EditRetailControls(state);
  } else if (column == 4 && item == 3) {
    EditArControl(state);
  }
  startup::ReturnToCaller(state);
}

}  // namespace controls

#include "controls/control_settings.h"

#include <string>

#include "services/text.h"
#include "startup/chaining.h"
#include "startup/record_lengths.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace controls {
namespace {

// The notice band and the two rows below it, each with a blank on either side.
constexpr int kNoticeRow = 22;
constexpr int kLastMessageRow = 24;
constexpr size_t kMessageWidth = 78;

}  // namespace

void ShowProblem(std::string_view message) {
  std::string rest = services::TrimBlanks(message);
  toolkit::ShowNotice("");
  for (int row = kNoticeRow; row <= kLastMessageRow && !rest.empty(); ++row) {
    size_t cut = rest.size() <= kMessageWidth ? rest.size() : rest.rfind(' ', kMessageWidth);
    if (cut == std::string::npos || cut == 0) cut = kMessageWidth;
    toolkit::PrintColor(row, 1, std::string(80, ' '), toolkit::Color::kReverse);
    toolkit::PrintCentered(row, rest.substr(0, cut), toolkit::Color::kReverse);
    rest = services::TrimBlanks(rest.substr(cut));
  }
  toolkit::SetColor(toolkit::Color::kBright);
  toolkit::WaitEsc();
}

void RunControlSettings() {
  startup::BeginProgram({.own_file = "E$CTL2.EXE", .return_program = "E$ZEB"});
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

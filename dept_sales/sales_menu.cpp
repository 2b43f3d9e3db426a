// The program and its first screen, the sales menu: cash or accrual basis. Esc
// here leaves the program for the menu.
#include "dept_sales/screens.h"
#include "services/station_settings.h"
#include "startup/chaining.h"
#include "startup/record_lengths.h"
#include "startup/startup.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace dept_sales {
namespace {

using toolkit::GridStyle;
using toolkit::GridWindow;

const char kEditorTitle[] = "Department Sales";
const char kMenuTitle[] = "Department Sales         ";
const char kCashRow[] = "1  Cash Basis Sales      ";
const char kAccrualRow[] = "2  Accrual Basis Sales   ";

GridWindow SalesMenu() {
  const std::string_view rows[] = {kMenuTitle, kCashRow, kAccrualRow};
  return toolkit::PickMenu({.style = GridStyle::kDouble, .line_row = 4, .left = 2, .spacing = 2},
                           rows);
}

}  // namespace

void ShowEditorTitle(const startup::ProgramState& state, std::string_view centre) {
  toolkit::ShowTitle(kEditorTitle, centre, state.today_text);
}

std::string BasisTitle(SalesBasis basis, std::string_view what) {
  return (basis == SalesBasis::kCash ? "CASH " : "ACCRUAL ") + std::string(what);
}

void ShowFileProblem(const platform::Status& status) {
  // A message of the data layer names the file and the record, and often needs
  // more than one row: the notice band takes the rows below it.
  toolkit::NoticeWaitEsc(status.message());
}

std::string LeftIn(std::string_view text, int width) {
  return toolkit::FormatLeft(toolkit::kFormatText, width, 0, text);
}

void RunDepartmentSales(startup::ProgramState& state) {
  startup::CheckRecordLengths(state.file_table, startup::kDepartmentSalesRecordFiles);
  startup::BeginProgram(state,
                        {.own_file = "E$DPT1.Exe", .prints = true, .return_program = "E$ZEB"});
  for (;;) {
    ShowEditorTitle(state, state.settings[services::kStoreHeading]);
    toolkit::ClearBlock(2, 1, 25, 80);
    GridWindow menu = SalesMenu();
    toolkit::ShowNotice("<Esc>");
    toolkit::ShowStatus("Select Sales To Edit");
    int row = toolkit::RunGrid(menu).row;
    if (row == 0) break;
    SalesBasis basis = static_cast<SalesBasis>(row);
    ShowEditorTitle(state, BasisTitle(basis, "SALES"));
    RunTotalsMenu(state, basis);
  }
  startup::ReturnToCaller(state);
}

}  // namespace dept_sales

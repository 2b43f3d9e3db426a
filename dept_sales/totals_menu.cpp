// The totals menu of a basis: sales, pieces or ticket counts. A choice reads the
// department names afresh (another station may have renamed one) and opens the
// department list or the ticket counts form; when that ends, the sales menu comes
// back.
#include "data/department.h"
#include "dept_sales/screens.h"
#include "startup/file_table.h"
#include "toolkit/messages.h"

namespace dept_sales {
namespace {

using toolkit::GridStyle;
using toolkit::GridWindow;

const char kCashTitle[] = "Cash Sales       ";
const char kAccrualTitle[] = "Accrual Sales    ";
const char kSalesRow[] = "1  Sales         ";
const char kPiecesRow[] = "2  Pieces        ";
const char kTicketCountsRow[] = "3  Ticket Counts ";

GridWindow TotalsMenu(SalesBasis basis) {
  const std::string_view rows[] = {basis == SalesBasis::kCash ? kCashTitle : kAccrualTitle,
                                   kSalesRow, kPiecesRow, kTicketCountsRow};
  return toolkit::PickMenu(
      {.style = GridStyle::kDoubleHorizontal, .line_row = 4, .left = 40, .spacing = 2}, rows);
}

}  // namespace

void RunTotalsMenu(const startup::ProgramState& state, SalesBasis basis) {
  GridWindow menu = TotalsMenu(basis);
  toolkit::ShowNotice("<Esc>");
  toolkit::ShowStatus("Select Totals To Edit");
  int row = toolkit::RunGrid(menu).row;
  if (row == 0) return;
  TotalsKind kind = static_cast<TotalsKind>(row);

  data::DepartmentNames names;
  platform::Status read = data::LoadDepartmentNames(
      startup::ResolveFile(state.file_table, startup::kDepartmentFile), &names);
  if (!read.ok()) ShowFileProblem(read);
  if (kind == TotalsKind::kTicketCounts) {
    EditTicketCounts(state, basis, names);
  } else {
    RunDepartmentList(state, basis, kind, names);
  }
}

}  // namespace dept_sales

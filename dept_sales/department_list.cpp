// The department list of a category edit: the ten departments, each chosen by
// its number's last digit ("0" for department 10), the one edited last current
// again when its form ends.
#include "dept_sales/screens.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace dept_sales {
namespace {

using toolkit::GridLayout;
using toolkit::GridStyle;
using toolkit::GridWindow;

const char kListTitle[] = "Edit Departments  ";
constexpr int kNameWidth = 15;

GridWindow DepartmentList(const data::DepartmentNames& names, int current) {
  GridWindow list({
      .layout = GridLayout::kTitled,
      .style = GridStyle::kSingle,
      .line_row = 4,
      .left = 2,
      .last_row = data::kDepartmentCount,
      .auto_pick = true,
  });
  list.text(0, 1) = kListTitle;
  for (int d = 1; d <= data::kDepartmentCount; ++d) {
    list.text(d, 1) = std::to_string(d % 10) + "  " + LeftIn(names.Of(d), kNameWidth);
  }
  list.row = current;
  return list;
}

}  // namespace

void RunDepartmentList(const startup::ProgramState& state, SalesBasis basis, TotalsKind kind,
                       const data::DepartmentNames& names) {
  ShowEditorTitle(state, BasisTitle(basis, kind == TotalsKind::kSales ? "SALES" : "PIECES"));
  int department = 1;
  for (;;) {
    toolkit::ClearBlock(2, 1, 20, 80);
    GridWindow list = DepartmentList(names, department);
    toolkit::ShowNotice("<Esc>");
    toolkit::ShowStatus("Select Department");
    toolkit::GridResult chosen = toolkit::RunGrid(list);
    if (chosen.row == 0) return;
    department = chosen.key == "0" ? data::kDepartmentCount : chosen.row;
    EditCategoryForm(state, basis, kind, department, names.Of(department));
  }
}

}  // namespace dept_sales

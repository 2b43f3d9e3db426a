// The screens of the department sales editor, one file each, and what they hand
// one another. The sales menu (sales_menu.cpp) is the program's loop; it opens the
// totals menu of a basis, which opens the department list and its category forms,
// or the ticket counts form. Both forms end in the save (save.cpp).
#pragma once

#include <string>
#include <string_view>

#include "data/department.h"
#include "dept_sales/dept_sales.h"
#include "platform/status.h"
#include "startup/program_state.h"
#include "toolkit/grid.h"

namespace dept_sales {

// The title bar of the editor: "Department Sales", the centre text and the date.
void ShowEditorTitle(const startup::ProgramState& state, std::string_view centre);
// "CASH" or "ACCRUAL" followed by a blank and what: "CASH SALES", "ACCRUAL PIECES".
std::string BasisTitle(SalesBasis basis, std::string_view what);

// The totals menu of a basis until the user leaves it or one edit has ended.
void RunTotalsMenu(const startup::ProgramState& state, SalesBasis basis);
// The department list of a basis and kind (sales or pieces) until Esc.
void RunDepartmentList(const startup::ProgramState& state, SalesBasis basis, TotalsKind kind,
                       const data::DepartmentNames& names);
// The category form of one department; saves or discards before it returns.
void EditCategoryForm(const startup::ProgramState& state, SalesBasis basis, TotalsKind kind,
                      int department, const std::string& department_name);
// The ticket counts form of the ten departments; saves or discards before it returns.
void EditTicketCounts(const startup::ProgramState& state, SalesBasis basis,
                      const data::DepartmentNames& names);

// The window of a form whose values start at screen column left; the caller sets
// its labels and headings.
toolkit::GridWindow FormWindow(const FormLayout& layout, int left);
// A form's window with its labels and headings set: its values are read from the
// basis's totals file into the cells, it is edited, and the save follows.
void EditForm(const startup::ProgramState& state, toolkit::GridWindow& form, SalesBasis basis,
              const FormLayout& layout, std::string_view prompt);
// After a form's window: the save question when it was left with Esc, then the
// save unless the answer was "N".
void FinishForm(const startup::ProgramState& state, const toolkit::GridResult& ended,
                toolkit::GridWindow& form, SalesBasis basis, const FormLayout& layout);

// A file that could not be read or written: the message in the notice band, until
// the user presses Esc; the screen goes on with what could be read.
void ShowFileProblem(const platform::Status& status);
// The text blank-padded or cut to width characters, as the labels show names.
std::string LeftIn(std::string_view text, int width);

}  // namespace dept_sales

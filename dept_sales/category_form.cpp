// The category form of a department: sales or pieces of its ten categories for
// the four periods, one totals record per category.
#include "data/sales_totals.h"
#include "dept_sales/screens.h"
#include "startup/file_table.h"

namespace dept_sales {
namespace {

// Their lengths make the column widths.
const char* const kPeriodHeadings[kFormColumns] = {" THIS WEEK  ", " THIS MONTH ", "  THIS YEAR ",
                                                   "  LAST YEAR "};

}  // namespace

void EditCategoryForm(const startup::ProgramState& state, SalesBasis basis, TotalsKind kind,
                      int department, const std::string& department_name) {
  FormLayout layout = CategoryFormLayout(kind, department);
  toolkit::GridWindow form = FormWindow(layout, kCategoryFormLeft);
  std::array<std::string, data::kCategoryCount> categories;
  platform::Status read = data::LoadCategoryNames(
      data::CategoryFilePath(
          startup::ResolveFile(state.file_table, startup::kPriceListFile).data_path),
      department, &categories);
  if (!read.ok()) ShowFileProblem(read);
  for (int c = 1; c <= data::kCategoryCount; ++c) {
    form.text(c, 0) = LeftIn(categories[static_cast<size_t>(c - 1)], kCategoryNameWidth);
  }
  form.text(0, 0) = CategoryFormHeading(department_name);
  for (int column = 1; column <= kFormColumns; ++column) {
    form.text(0, column) = kPeriodHeadings[column - 1];
  }
  EditForm(state, form, basis, layout, "Edit Category Totals, then press <Tab>");
}

}  // namespace dept_sales

// The ticket counts form: the ticket counts of the ten departments for the four
// periods, kept in each department's category-1 record.
#include "dept_sales/screens.h"

namespace dept_sales {
namespace {

const char kLabelHeading[] = "Ticket Counts      ";
// Their lengths make the column widths.
const char* const kPeriodHeadings[kFormColumns] = {"THIS WEEK ", "THIS MONTH", "THIS YEAR",
                                                   "LAST YEAR"};
constexpr int kNameWidth = 15;
constexpr int kTicketCountsLeft = 30;

}  // namespace

void EditTicketCounts(const startup::ProgramState& state, SalesBasis basis,
                      const data::DepartmentNames& names) {
  FormLayout layout = TicketCountsLayout();
  toolkit::GridWindow form = FormWindow(layout, kTicketCountsLeft);
  for (int d = 1; d <= data::kDepartmentCount; ++d)
    form.text(d, 0) = LeftIn(names.Of(d), kNameWidth);
  form.text(0, 0) = kLabelHeading;
  for (int column = 1; column <= kFormColumns; ++column) {
    form.text(0, column) = kPeriodHeadings[column - 1];
  }
  EditForm(state, form, basis, layout, "Edit Ticket Counts, then press <Tab>");
}

}  // namespace dept_sales

// Which values of which totals records a form shows, and how: the part of the
// forms that knows the records. The screens (category_form.cpp,
// ticket_counts.cpp) lay the texts out; the save (save.cpp) puts them back.
#include <algorithm>

#include "dept_sales/dept_sales.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "toolkit/format.h"

namespace dept_sales {
namespace {

using data::TotalsRecord;

// Sales are money with two decimals; pieces and ticket counts whole numbers.
constexpr int kSalesFieldLength = 8;
constexpr int kSalesDecimals = 2;
constexpr int kCountFieldLength = 7;

// The label column stands left of the values with one blank and the frame line
// before it, all from column 1 at the most.
constexpr int kHeadingRoom = kCategoryFormLeft - 3;
constexpr int kHeadingBlanks = 6;
constexpr size_t kLongestName = kHeadingRoom - kHeadingBlanks;
constexpr size_t kShortestName = kCategoryNameWidth - kHeadingBlanks;

size_t ValueIndex(const FormLayout& layout, int column) {
  return static_cast<size_t>(layout.first_value + column - 1);
}

}  // namespace

int TotalsFileEntry(SalesBasis basis) {
  return basis == SalesBasis::kCash ? startup::kCashTotalsFile : startup::kAccrualTotalsFile;
}

FormLayout CategoryFormLayout(TotalsKind kind, int department) {
  if (kind == TotalsKind::kSales) {
    return {data::DepartmentSalesRecords(department), TotalsRecord::kSales, kSalesFieldLength,
            kSalesDecimals};
  }
  return {data::DepartmentSalesRecords(department), TotalsRecord::kPieces, kCountFieldLength, 0};
}

FormLayout TicketCountsLayout() {
  return {data::TicketCountRecords(), TotalsRecord::kTicketCounts, kCountFieldLength, 0};
}

std::string ShownValue(base::BcdReal value, const FormLayout& layout) {
  std::string text;
  int width = layout.field_length + 1;
  toolkit::FormatDecimal(text, width, layout.decimals, value);
  return text;
}

FormTexts ShownValues(const FormLayout& layout, const std::vector<TotalsRecord>& records) {
  FormTexts texts;
  for (size_t r = 0; r < texts.size() && r < records.size(); ++r) {
    for (int column = 1; column <= kFormColumns; ++column) {
      texts[r][static_cast<size_t>(column - 1)] =
          ShownValue(records[r].values[ValueIndex(layout, column)], layout);
    }
  }
  return texts;
}

void TakeChangedValues(const FormLayout& layout, int row, const FormTexts& shown,
                       const FormTexts& edited, TotalsRecord* record) {
  const auto& was = shown[static_cast<size_t>(row - 1)];
  const auto& now = edited[static_cast<size_t>(row - 1)];
  for (int column = 1; column <= kFormColumns; ++column) {
    size_t c = static_cast<size_t>(column - 1);
    if (now[c] != was[c]) record->values[ValueIndex(layout, column)] = base::BcdReal::Parse(now[c]);
  }
}

std::string CategoryFormHeading(std::string_view department_name) {
  std::string name = services::TrimBlanks(department_name).substr(0, kLongestName);
  name.resize(std::max(name.size(), kShortestName), ' ');
  return name + std::string(kHeadingBlanks, ' ');
}

}  // namespace dept_sales

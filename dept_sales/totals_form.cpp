// What the two forms share: which values of which totals records a form shows,
// how they are shown, and the window that edits them. The category form and the
// ticket counts form set its labels and headings; the save (save.cpp) puts the
// values back.
#include <algorithm>

#include "dept_sales/dept_sales.h"
#include "dept_sales/screens.h"
#include "platform/files/dos_path.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"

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
// The longest name plus the blanks fills kHeadingRoom exactly, and the shortest plus the blanks
// fills kCategoryNameWidth, so both limits follow from kHeadingBlanks.
constexpr size_t kLongestName = kHeadingRoom - kHeadingBlanks;
constexpr size_t kShortestName = kCategoryNameWidth - kHeadingBlanks;

// A damaged value's cell: blank, and this at its end.
constexpr char kDamagedMark = '*';
// The damaged values a message names one by one.
constexpr size_t kDamagedNamed = 3;
const char* const kPeriodNames[kFormColumns] = {"this week", "this month", "this year",
                                                "last year"};

// Column 0 holds the row labels, so column 1 is first_value itself: with first_value 4, column 3
// is value 6.
size_t ValueIndex(const FormLayout& layout, int column) {
  return static_cast<size_t>(layout.first_value + column - 1);
}

}  // namespace

// EditForm resolves this entry to find the file it reads: the basis picks the file, the layout
// picks the records and values.
int TotalsFileEntry(SalesBasis basis) {
  return basis == SalesBasis::kCash ? startup::kCashTotalsFile : startup::kAccrualTotalsFile;
}

// Both kinds use the same records of the department; they differ only in the value group, field
// length and decimals.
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

// The width asked for is one more than the field length: 9 for sales, 8 for pieces and ticket
// counts.
std::string ShownValue(base::BcdReal value, const FormLayout& layout) {
  std::string text;
  int width = layout.field_length + 1;
  toolkit::FormatDecimal(text, width, layout.decimals, value);
  return text;
}

FormTexts ShownValues(const FormLayout& layout, const std::vector<TotalsRecord>& records) {
  // A formatted zero supplies the length: all but one of its characters become blanks and the mark
  // takes the last place.
  std::string damaged = ShownValue(0, layout);
  damaged.assign(damaged.size() - 1, ' ');
  damaged += kDamagedMark;
  FormTexts texts;
  // After a failed or short read there can be fewer records than rows; the remaining rows get no
  // value text.
  for (size_t r = 0; r < texts.size() && r < records.size(); ++r) {
    for (int column = 1; column <= kFormColumns; ++column) {
      size_t v = ValueIndex(layout, column);
      texts[r][static_cast<size_t>(column - 1)] =
          records[r].Damaged(v) ? damaged : ShownValue(records[r].values[v], layout);
    }
  }
  return texts;
}

// Goes through the records in order, left to right in each, and looks only at this layout's value
// group. An empty result tells EditForm that there is nothing to report.
std::string DamagedValuesMessage(const std::string& path, const FormLayout& layout,
                                 const std::vector<TotalsRecord>& records) {
  std::vector<std::string> named;
  for (size_t r = 0; r < records.size() && r < layout.records.size(); ++r) {
    for (int column = 1; column <= kFormColumns; ++column) {
      if (!records[r].Damaged(ValueIndex(layout, column))) continue;
      named.push_back("record " + std::to_string(layout.records[r]) + ", " +
                      kPeriodNames[column - 1]);
    }
  }
  if (named.empty()) return "";
  std::string message = "Damaged in " + platform::ShownPath(path) + ": ";
  // With five damaged values the first three are named, parted by semicolons, and the message goes
  // on with "; and 2 more".
  for (size_t i = 0; i < named.size() && i < kDamagedNamed; ++i) {
    message += (i == 0 ? "" : "; ") + named[i];
  }
  if (named.size() > kDamagedNamed) {
    message += "; and " + std::to_string(named.size() - kDamagedNamed) + " more";
  }
  bool one = named.size() == 1;
  return message + (one ? ". It shows as * and keeps its stored bytes unless a new value is typed."
                        : ". They show as * and keep their stored bytes unless new values are "
                          "typed.");
}

// Only edited cells reach the record. An untouched value stays as it is there, so the mark of a
// damaged cell is not parsed as a number. The row counts from 1 like the form's rows, while cells
// and edited count from 0.
void TakeChangedValues(const FormLayout& layout, int row, const FormTexts& cells,
                       const FormEdits& edited, TotalsRecord* record) {
  size_t r = static_cast<size_t>(row - 1);
  for (int column = 1; column <= kFormColumns; ++column) {
    size_t c = static_cast<size_t>(column - 1);
    if (edited[r][c]) record->Set(ValueIndex(layout, column), base::BcdReal::Parse(cells[r][c]));
  }
}

std::string CategoryFormHeading(std::string_view department_name) {
  std::string name = services::TrimBlanks(department_name).substr(0, kLongestName);
  // Taking the larger of the two lengths pads a short name and leaves a longer one whole.
  name.resize(std::max(name.size(), kShortestName), ' ');
  return name + std::string(kHeadingBlanks, ' ');
}

toolkit::GridWindow FormWindow(const FormLayout& layout, int left) {
  toolkit::CellFormat value = {.type = "F",
                               .length = layout.field_length,
                               .decimals = layout.decimals,
                               .justify = toolkit::Justify::kRight};
  return toolkit::GridWindow({
      .layout = toolkit::GridLayout::kHeadingsAndLabels,
      .style = toolkit::GridStyle::kSingleReverse,
      .line_row = 9,
      .left = left,
      .last_row = kFormRows,
      .last_col = kFormColumns,
      .key_tables = "103400",
      .formats_by = toolkit::FormatsBy::kColumn,
      .formats = std::vector<toolkit::CellFormat>(kFormColumns, value),
  });
}

void EditForm(const startup::ProgramState& state, toolkit::GridWindow& form, SalesBasis basis,
              const FormLayout& layout, std::string_view prompt) {
  std::vector<TotalsRecord> records;
  data::FileLocation totals_file = startup::ResolveFile(state.file_table, TotalsFileEntry(basis));
  platform::Status read = data::LoadTotals(totals_file, layout.records, &records);
  if (!read.ok()) ShowFileProblem(read);
  FormTexts shown = ShownValues(layout, records);
  for (int row = 1; row <= kFormRows; ++row) {
    for (int column = 1; column <= kFormColumns; ++column) {
      form.text(row, column) = shown[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
    }
  }
  std::string damaged = DamagedValuesMessage(totals_file.data_path, layout, records);
  if (!damaged.empty()) {
    // The grid is drawn first so that the marked cells are on screen while the message about them
    // waits for Esc.
    toolkit::DrawGrid(form);
    ShowFileProblem(platform::Status::Error(damaged));
  }
  // This comes after the file messages, which use the same notice band and would otherwise replace
  // the key hint.
  toolkit::ShowNotice("<Esc>");
  toolkit::ShowStatus(prompt);
  toolkit::GridResult ended = toolkit::RunGrid(form, toolkit::RunMode::kEdit);
  // The loaded records are not passed on; the form carries the cells, and state, basis and layout
  // say where they belong.
  FinishForm(state, ended, form, basis, layout);
}

}  // namespace dept_sales

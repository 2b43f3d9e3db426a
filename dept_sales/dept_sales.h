// The department sales editor E$DPT1: started by the menu (File, Department
// Sales); reads no chain request; returns to the menu (E$ZEB) when the user leaves
// its sales menu with Esc.
//
// The user corrects by hand the sales statistics of data/sales_totals.h: sales and
// pieces per department and category, ticket counts per department, for this
// week, this month, this year and last year, on the cash or the accrual basis.
// Every form shows four values of ten totals records. Two stations may edit the
// same records at once, so a save reads each record again and puts in only the
// values the user typed on the form, holding the records' locks from that read to
// its write; for one value the later save stands, and a change the other station
// saved to any other value survives. A form's ten records are saved all or nothing
// (data/record_save.h): a station stopped in a save, or a power cut, leaves the form
// all old or all new, and a save that says it failed has changed nothing.
//
// A damaged value (its stored bytes are no number) shows blank with a "*", and the
// form says which it is; the record's other values show and save as usual, and the
// damaged bytes go back as they were unless the user types a new value there.
//
// Below the entry routine: the pure pieces of the forms, which values of which
// records a form shows, how they are shown, and how a save puts the changes into
// the records.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "data/file_location.h"
#include "data/sales_totals.h"
#include "platform/status.h"
#include "startup/program_state.h"

namespace dept_sales {

// The program after start-up; ends by starting the menu.
[[noreturn]] void RunDepartmentSales(startup::ProgramState& state);

// Which totals file a form edits: the sales menu's rows.
enum class SalesBasis { kCash = 1, kAccrual = 2 };
// Which values of the totals records a form edits: the totals menu's rows.
enum class TotalsKind { kSales = 1, kPieces = 2, kTicketCounts = 3 };

// The file-table entry of a basis's totals file.
int TotalsFileEntry(SalesBasis basis);

// Every form has ten rows (the categories of a department, or the ten departments)
// and four columns (this week, this month, this year, last year).
constexpr int kFormRows = 10;
constexpr int kFormColumns = data::TotalsRecord::kPeriods;

// How a form lies on the totals records: row r (1..10) shows values first_value ..
// first_value + 3 of record records[r - 1]; each is edited as a field of type "F"
// of field_length digits and decimals decimals and shown by FormatDecimal in
// field_length + 1 characters, as the grid stores an edited "F" cell.
struct FormLayout {
  std::array<int, kFormRows> records;
  int first_value;
  int field_length;
  int decimals;
};

// The category form of a department (sales or pieces): records (d - 1) x 10 + 1 ..
// (d - 1) x 10 + 10; the ticket counts form: the category-1 record of each
// department, records 1, 11, ..., 91.
FormLayout CategoryFormLayout(TotalsKind kind, int department);
FormLayout TicketCountsLayout();

// The texts of a form's cells, [row - 1][column - 1], and which of them the user
// typed a value into.
using FormTexts = std::array<std::array<std::string, kFormColumns>, kFormRows>;
using FormEdits = std::array<std::array<bool, kFormColumns>, kFormRows>;

// A value as its cell shows it: 1234.5 in a sales cell is "     1234.50". The
// value itself is not changed: what is not edited goes back to disk as it was.
std::string ShownValue(base::BcdReal value, const FormLayout& layout);
// The cells of a form for its ten records, in the order of layout.records; a
// damaged value's cell is blank but for a "*" at its end.
FormTexts ShownValues(const FormLayout& layout, const std::vector<data::TotalsRecord>& records);
// What the user is told of the damaged values of a form's cells: the file, and the
// record and period of each (the first few); "" when none is damaged.
std::string DamagedValuesMessage(const std::string& path, const FormLayout& layout,
                                 const std::vector<data::TotalsRecord>& records);

// Puts into *record, the record of form row `row` (1..10) as it is on disk now, the
// values of the cells the user typed into: a cell left alone leaves its value as
// on disk, a damaged one included.
void TakeChangedValues(const FormLayout& layout, int row, const FormTexts& cells,
                       const FormEdits& edited, data::TotalsRecord* record);

// Saves a form into its totals file: locks its ten records and the file as a whole
// (record 0; on_wait is called once before waiting for another station's save or a
// backup), reads each again, takes the typed
// values into it and writes all twelve values back, the records that lie side by
// side in one write, then releases the locks. A missing file is created, a record
// past the end written. When a record cannot be read or locked, nothing is written;
// the file is closed and taken out of the file log in any case.
platform::Status SaveForm(const data::FileLocation& totals_file, const FormLayout& layout,
                          const FormTexts& cells, const FormEdits& edited,
                          const std::function<void()>& on_wait);

// The left column of the category form's values, and the width of its category
// names.
constexpr int kCategoryFormLeft = 29;
constexpr int kCategoryNameWidth = 20;
// The heading of the category form's label column: the department name and six
// blanks. Its length is the width of the category names' column, so a name is cut
// where the frame would leave the screen, and a short one is padded so that a
// category name of 20 characters still shows whole.
std::string CategoryFormHeading(std::string_view department_name);

}  // namespace dept_sales

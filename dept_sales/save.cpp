// The save of a form: the question when the form was left with Esc, and the save
// itself. The records are read again at the moment of the save, under their locks,
// and only the values the user typed go into them, so that what another station
// saved meanwhile to the other values survives.
#include "data/index_access.h"
#include "data/record_file.h"
#include "data/record_save.h"
#include "dept_sales/dept_sales.h"
#include "dept_sales/screens.h"
#include "services/network.h"
#include "startup/file_table.h"
#include "toolkit/boxes.h"
#include "toolkit/messages.h"

namespace dept_sales {
namespace {

const char kLockedNotice[] = " Totals Locked By Another Station...Stand By ";
const char kNotSaved[] = " - Changes Not Saved";
const char kJournalSetAside[] = " * Save Journal Set Aside * ";

// Record 0 stands for the whole file: a backup of the store holds it while it
// copies the file.
constexpr int kWholeFile = 0;

// Locks the form's records in the totals file, and the whole file for the length of
// the save, waiting while another station saves them or the store is copied.
platform::Status LockRecords(const std::string& path, const FormLayout& layout,
                             const std::function<void()>& on_wait) {
  services::ClearLoggedSet();
  services::LogRecord(path, kWholeFile);
  for (int record : layout.records) services::LogRecord(path, record);
  bool granted = false;
  platform::Status status = services::LockLoggedSet(services::LockWait::kAllOrNone, &granted);
  if (status.ok() && !granted) {
    on_wait();
    status = services::LockLoggedSet(services::LockWait::kUntilGranted, &granted);
  }
  return status;
}

}  // namespace

platform::Status SaveForm(const data::FileLocation& totals_file, const FormLayout& layout,
                          const FormTexts& cells, const FormEdits& edited,
                          const std::function<void()>& on_wait) {
  platform::Status status = LockRecords(totals_file.data_path, layout, on_wait);
  platform::RandomFile file;
  if (status.ok()) {
    status = data::OpenToWrite(totals_file.data_path, totals_file.record_length, &file);
  }
  // A save that a station left half done is undone before the records are read.
  data::SettledSaves settled;
  if (status.ok()) status = data::SettleSaves(file, &settled);
  std::array<data::TotalsRecord, kFormRows> records;
  for (size_t r = 0; status.ok() && r < records.size(); ++r) {
    status = data::ReadTotals(file, layout.records[r], &records[r]);
    if (status.ok()) TakeChangedValues(layout, static_cast<int>(r + 1), cells, edited, &records[r]);
  }
  if (status.ok()) status = data::SaveTotals(file, layout.records, records);
  if (file.is_open()) {
    file.Close();
    services::TakeFileOutOfLog(totals_file.data_path);
  }
  services::ClearLoggedSet();
  // Said once the locks are let go: its journal has a name of its own from now on.
  if (settled.outcome == data::SettledSaves::Outcome::kSetAside)
    data::ShowIndexNotice(kJournalSetAside, settled.told);
  return status;
}

void FinishForm(const startup::ProgramState& state, const toolkit::GridResult& ended,
                toolkit::GridWindow& form, SalesBasis basis, const FormLayout& layout) {
  toolkit::ShowNotice("");
  // Only "N" discards: Enter on the empty answer saves, as "Y" does.
  if (ended.row == 0 && toolkit::AskBox(" Save Changes? (Y,N)", 18, 3, "L", 1, 0).text == "N") {
    return;
  }
  FormTexts cells;
  FormEdits edited = {};
  for (int row = 1; row <= kFormRows; ++row) {
    for (int column = 1; column <= kFormColumns; ++column) {
      size_t r = static_cast<size_t>(row - 1);
      size_t c = static_cast<size_t>(column - 1);
      cells[r][c] = form.text(row, column);
      edited[r][c] = form.edited.contains({row, column});
    }
  }
  platform::Status saved =
      SaveForm(startup::ResolveFile(state.file_table, TotalsFileEntry(basis)), layout, cells,
               edited, [] { toolkit::ShowNotice(kLockedNotice); });
  if (!saved.ok())
    ShowFileProblem(platform::Status::OfKind(saved.kind(), saved.message() + kNotSaved));
}

}  // namespace dept_sales

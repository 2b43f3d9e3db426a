// The save of a form: the question when the form was left with Esc, and the save
// itself. The records are read again at the moment of the save and only the
// values the user changed go into them, so that what another station saved
// meanwhile to the other values survives.
#include "data/record_file.h"
#include "dept_sales/dept_sales.h"
#include "dept_sales/screens.h"
#include "services/network.h"
#include "startup/file_table.h"
#include "toolkit/boxes.h"
#include "toolkit/messages.h"

namespace dept_sales {

platform::Status SaveForm(const data::FileLocation& totals_file, const FormLayout& layout,
                          const FormTexts& shown, const FormTexts& edited) {
  platform::RandomFile file;
  platform::Status status =
      data::OpenToWrite(totals_file.data_path, totals_file.record_length, &file);
  if (!status.ok()) return status;
  std::array<data::TotalsRecord, kFormRows> records;
  for (size_t r = 0; status.ok() && r < records.size(); ++r) {
    status = data::ReadTotals(file, layout.records[r], &records[r]);
    if (status.ok()) TakeChangedValues(layout, static_cast<int>(r + 1), shown, edited, &records[r]);
  }
  for (size_t r = 0; status.ok() && r < records.size(); ++r) {
    status = data::WriteTotals(file, layout.records[r], records[r]);
  }
  file.Close();
  services::TakeFileOutOfLog(totals_file.data_path);
  return status;
}

void FinishForm(const toolkit::GridResult& ended, toolkit::GridWindow& form, SalesBasis basis,
                const FormLayout& layout, const FormTexts& shown) {
  toolkit::ShowNotice("");
  // Only "N" discards: Enter on the empty answer saves, as "Y" does.
  if (ended.row == 0 && toolkit::AskBox(" Save Changes? (Y,N)", 18, 3, "L", 1, 0).text == "N") {
    return;
  }
  FormTexts edited;
  for (int row = 1; row <= kFormRows; ++row) {
    for (int column = 1; column <= kFormColumns; ++column) {
      edited[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] =
          form.text(row, column);
    }
  }
  platform::Status saved =
      SaveForm(startup::ResolveFile(TotalsFileEntry(basis)), layout, shown, edited);
  if (!saved.ok()) ShowFileProblem(saved);
}

}  // namespace dept_sales

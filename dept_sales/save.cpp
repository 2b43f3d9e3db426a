// The save of a form: the records are read again at the moment of the save and
// only the values the user changed go into them, so that what another station
// saved meanwhile to the other values survives.
#include "data/record_file.h"
#include "dept_sales/dept_sales.h"
#include "services/network.h"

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
    TakeChangedValues(layout, static_cast<int>(r + 1), shown, edited, &records[r]);
  }
  for (size_t r = 0; status.ok() && r < records.size(); ++r) {
    status = data::WriteTotals(file, layout.records[r], records[r]);
  }
  file.Close();
  services::TakeFileOutOfLog(totals_file.data_path);
  return status;
}

}  // namespace dept_sales

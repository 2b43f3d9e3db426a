// The customer sort: the account customers of the customer master, put in the
// chosen order by the sort kit into the station's sort output, and read back from it
// in print order.
#include <array>

#include "ar_summary/ar_summary.h"
#include "data/sortkit/sort_kit.h"
#include "services/text.h"
#include "toolkit/format.h"

namespace ar_summary {
namespace {

// The key groups by sort order, as byte positions of the customer record: code,
// the two name parts together, zip code.
constexpr std::array<std::string_view, 3> kSortKeys = {"2\\10\\A\\A\\0\\", "12\\45\\A\\A\\0\\",
                                                       "119\\9\\A\\A\\0\\"};
// Status "O", then type "A" and a blank: the value runs to the next "\", so the
// blank is sent too.
constexpr std::string_view kAccountCustomers = "N\\R\\1\\1\\A\\E\\O\\R\\134\\2\\A\\E\\A ";
constexpr std::string_view kOfCycle = "\\R\\138\\2\\A\\E\\";
constexpr std::string_view kEndOfConditions = "\\0";

// Record numbers read from the sort output at a time.
constexpr int kNumbersPerBlock = 1024;
constexpr int kNumberBytes = 2;

}  // namespace

bool TakeCycleCode(std::string_view entry, std::string* cycle_code) {
  if (entry.find('\\') != std::string_view::npos) return false;
  std::string code = services::UpperCase(entry);
  int kind = 1;
  toolkit::FormatRight(kind, 2, 0, code);
  *cycle_code = code;
  return true;
}

std::string SortFilePath(const data::FileLocation& customers, int station) {
  return customers.data_path.substr(0, 2) + "TSAC1." + std::to_string(station);
}

std::string SortSpecification(SortOrder order, const ReportChoices& choices,
                              const data::FileLocation& customers, std::string_view sort_path,
                              int station) {
  std::string text = "7\\" + data::sortkit::WorkFileLetter(station) + "\\0\\0\\" +
                     customers.data_path + "\\" + std::string(sort_path) + "\\0\\" +
                     std::to_string(customers.record_length) + "\\N\\N\\0\\";
  text += kSortKeys[static_cast<size_t>(order) - 1];
  text += kAccountCustomers;
  if (!choices.print_everyone) {
    text += kOfCycle;
    text += choices.cycle_code;
  }
  text += kEndOfConditions;
  return text;
}

platform::Status SortedCustomers::Open(std::string_view sort_path) {
  block_ = 0;
  return file_.OpenExisting(sort_path, kNumbersPerBlock * kNumberBytes);
}

platform::Status SortedCustomers::Get(uint32_t i, uint16_t* record) {
  *record = 0;
  if (i == 0) return platform::Status::Ok();
  uint32_t block = (i - 1) / kNumbersPerBlock + 1;
  if (block != block_) {
    platform::Status status = file_.Read(static_cast<int>(block), &bytes_);
    if (!status.ok()) return status;
    block_ = block;
  }
  size_t at = static_cast<size_t>((i - 1) % kNumbersPerBlock) * kNumberBytes;
  *record = data::sortkit::DecodeRecordNumber(std::string_view(bytes_).substr(at, kNumberBytes));
  return platform::Status::Ok();
}

void SortedCustomers::Close() {
  file_.Close();
  block_ = 0;
}

}  // namespace ar_summary

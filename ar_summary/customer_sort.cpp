// The customer sort: the sort menu and the printer prompt, then the account
// customers of the customer master put in the chosen order by the sort kit into the
// station's sort output, which the printing reads back in print order.
#include <array>

#include "ar_summary/ar_summary.h"
#include "data/sortkit/sort_kit.h"
#include "platform/files/dos_path.h"
#include "platform/terminal/console.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/field_editor.h"
#include "toolkit/format.h"
#include "toolkit/grid.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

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

constexpr std::string_view kEscNotice = "<Esc>";
constexpr std::string_view kSelectSortOption = "Select Sort Option";
constexpr std::string_view kCancelNotice = " <Esc>=Cancel ";
constexpr std::string_view kReadyPrinter = "Ready Printer With Paper...Press <->";
// Esc, and the minus sign that says the printer is ready.
constexpr std::string_view kPrinterKeys = "10005";
constexpr std::string_view kSortingNotice = " Sorting Customers... ";
constexpr std::string_view kSortFailed = "Error Sorting Customers";
constexpr std::string_view kNoneFound = "No such Account Customers can be located";
constexpr std::string_view kEscKey = "ESC";

toolkit::GridWindow SortMenuWindow() {
  const std::string_view rows[] = {"PRINT SORT SELECTION    ", "1  Sort By Phone #      ",
                                   "2  Sort By Name         ", "3  Sort By Zip Code     "};
  return toolkit::PickMenu(
      {.style = toolkit::GridStyle::kSingleReverse, .line_row = 16, .left = 28}, rows);
}

// A failed or empty sort: the bell, the notice, and Esc.
void SortRefused(const startup::ProgramState& state, std::string_view notice,
                 std::string_view reason) {
  platform::ConsoleWrite(state.bell_text);
  toolkit::ShowNotice(notice);
  if (!reason.empty()) toolkit::ShowHint(reason);
  toolkit::WaitEsc();
}

// The drive letters of the file table's files.
std::string DrivesInUse(const startup::FileTableContents& table) {
  std::string letters;
  for (int entry = 1; entry < startup::kFileTableEntries; ++entry) {
    const data::FileLocation files = startup::ResolveFile(table, entry);
    for (const std::string& path : {files.data_path, files.index_path, files.map_path}) {
      if (path.size() >= 2 && path[1] == ':') letters += path[0];
    }
  }
  return letters;
}

bool RunTheSort(const startup::ProgramState& state, SortOrder order, const ReportChoices& choices,
                platform::PrivateDrive* own_drive, std::string* sort_path, uint16_t* sorted_count) {
  const data::FileLocation customers =
      startup::ResolveFile(state.file_table, startup::kCustomerFile);
  const int station = state.StationNumber();
  *sort_path = SortFilePath(customers, station);
  // A store the station cannot write (read-only media) cannot take the sort output.
  if (!customers.data_path.empty() && !platform::DriveWritable(customers.data_path[0])) {
    char letter = 0;
    platform::Status made = own_drive->Make(DrivesInUse(state.file_table), &letter);
    if (!made.ok()) {
      SortRefused(state, kSortFailed, made.message());
      return false;
    }
    *sort_path = std::string(1, letter) + ":" + sort_path->substr(2);
  }
  uint16_t count = 0;
  platform::Status sorted =
      data::sortkit::RunSort(SortRequest(order, choices, customers, *sort_path, station), &count);
  if (!sorted.ok()) {
    SortRefused(state, kSortFailed, sorted.message());
    return false;
  }
  if (count == 0) {
    // Customers the master no longer holds cannot be sorted: a damaged master, not
    // one without account customers.
    uint32_t first = 0;
    uint32_t missing = 0;
    platform::Status held = MissingRecords(customers, kCustomerSlot, &first, &missing);
    if (held.ok()) {
      SortRefused(state, kNoneFound, "");
    } else {
      SortRefused(state, kSortFailed, held.message());
    }
    return false;
  }
  *sorted_count = count;
  return true;
}

}  // namespace

bool TakeCycleCode(std::string_view entry, std::string* cycle_code) {
  if (entry.find('\\') != std::string_view::npos) return false;
  *cycle_code = toolkit::FormatRight(toolkit::kFormatText, 2, 0, services::UpperCase(entry));
  return true;
}

std::string SortFilePath(const data::FileLocation& customers, int station) {
  return customers.data_path.substr(0, 2) + "TSAC1." + std::to_string(station);
}

std::string SortRequest(SortOrder order, const ReportChoices& choices,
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

bool OrderAccountCustomers(const startup::ProgramState& state, const ReportChoices& choices,
                           platform::PrivateDrive* own_drive, std::string* sort_path,
                           uint16_t* sorted_count) {
  for (;;) {
    toolkit::ClearBlock(14, 1, 25, 80);
    toolkit::GridWindow menu = SortMenuWindow();
    toolkit::ShowNotice(kEscNotice);
    toolkit::ShowStatus(kSelectSortOption);
    int option = toolkit::RunGrid(menu).row;
    if (option == 0) return false;
    toolkit::ShowNotice(kCancelNotice);
    toolkit::ShowStatus(kReadyPrinter);
    if (toolkit::InputField(44, 24, "K", 1, 0, {.key_tables = std::string(kPrinterKeys)}).key ==
        kEscKey) {
      continue;
    }
    toolkit::ShowNotice(kSortingNotice);
    if (RunTheSort(state, static_cast<SortOrder>(option), choices, own_drive, sort_path,
                   sorted_count)) {
      return true;
    }
  }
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

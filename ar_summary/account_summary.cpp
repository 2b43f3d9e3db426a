// The account summary's course: the files opened once, the options menu with its
// billing cycle box, the detail question, the sort and the printing, until the
// operator leaves with Esc; then the files are closed and the billing program
// started.
#include <utility>

#include "ar_summary/ar_summary.h"
#include "data/index_access.h"
#include "platform/files/files.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "startup/chaining.h"
#include "startup/file_table.h"
#include "startup/record_lengths.h"
#include "startup/startup.h"
#include "toolkit/boxes.h"
#include "toolkit/grid.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace ar_summary {
namespace {

using toolkit::GridWindow;

constexpr std::string_view kEmptyWarning = " *  Warning  *   No Current Items To Print * ";
constexpr std::string_view kTitle = "Account Summary";
constexpr std::string_view kEscNotice = "<Esc>";
constexpr std::string_view kSelectOption = "Select Option";
constexpr std::string_view kCyclePrompt = "Enter Billing Cycle Code";
constexpr std::string_view kDetailPrompt = "Print Customer Detail? (Y,N)";
constexpr std::string_view kInvalidRange = "* Invalid Range *";
constexpr std::string_view kEscKey = "ESC";

enum Option { kLeave = 0, kEveryone = 1, kOneCycle = 2 };

GridWindow OptionsWindow() {
  const std::string_view rows[] = {"Print Account Summary           ",
                                   "1  Print Everyone               ",
                                   "2  Print for Billing Cycle Code "};
  return toolkit::PickMenu(
      {.style = toolkit::GridStyle::kDouble, .line_row = 6, .left = 2, .spacing = 2}, rows);
}

// The files the report reads, open for the whole run.
struct SummaryFiles {
  data::DepartmentNames departments;
  // The indexes that opened; only they are closed again.
  bool customer_index_open = false;
  bool ar_index_open = false;
  // Without the A/R index every customer would print without his transactions, so
  // nothing is printed; the refused open command and its answer show the index
  // message again when the operator asks for the report.
  std::string ar_index_command;
  data::IndexResult ar_index_opened;
  uint32_t transaction_count = 0;
  // Whether the A/R transaction file holds every record its index numbers.
  platform::Status transactions_held;
};

SummaryFiles OpenFiles(const startup::ProgramState& state) {
  SummaryFiles files;
  // A damaged department record leaves its name blank, which the operator is told;
  // the report goes on.
  platform::Status departments = data::LoadDepartmentNames(
      startup::ResolveFile(state.file_table, startup::kDepartmentFile), &files.departments);
  if (!departments.ok()) toolkit::NoticeWaitEsc(departments.message());
  files.customer_index_open =
      data::IndexOpen(kCustomerSlot, startup::ResolveFile(state.file_table, startup::kCustomerFile),
                      data::DataAccess::kReadOnly)
          .ok();
  data::FileLocation transactions =
      startup::ResolveFile(state.file_table, startup::kArTransactionFile);
  files.ar_index_opened = data::IndexOpen(kArSlot, transactions, data::DataAccess::kReadOnly);
  files.ar_index_open = files.ar_index_opened.ok();
  files.ar_index_command = data::IndexCommand;
  files.transaction_count = data::TransactionCount(platform::FileSize(transactions.data_path),
                                                   transactions.record_length);
  uint32_t first = 0;
  uint32_t count = 0;
  if (files.ar_index_open) {
    files.transactions_held = MissingRecords(transactions, kArSlot, &first, &count);
  }
  return files;
}

void CloseFiles(const startup::ProgramState& state, const SummaryFiles& files) {
  for (auto [slot, open] : {std::pair{kCustomerSlot, files.customer_index_open},
                            std::pair{kArSlot, files.ar_index_open}}) {
    data::DataFiles[slot].Close();
    std::string close = "K";
    if (open) data::IndexPlain(close, slot);
  }
  services::TakeFileOutOfLog(
      startup::ResolveFile(state.file_table, startup::kCustomerFile).data_path);
  services::TakeFileOutOfLog(
      startup::ResolveFile(state.file_table, startup::kArTransactionFile).data_path);
}

// The options menu and, for one billing cycle, its box. False when the operator
// leaves the program.
bool ChooseCustomers(const startup::ProgramState& state, ReportChoices* choices) {
  for (;;) {
    toolkit::ShowTitle(kTitle, state.settings[services::kStoreHeading], state.today_text);
    toolkit::ClearBlock(2, 1, 25, 80);
    GridWindow options = OptionsWindow();
    toolkit::ShowNotice(kEscNotice);
    toolkit::ShowStatus(kSelectOption);
    int option = toolkit::RunGrid(options).row;
    if (option == kLeave) return false;
    if (option == kEveryone) {
      choices->print_everyone = true;
      choices->cycle_code = "  ";
      return true;
    }
    for (;;) {
      toolkit::Entry cycle = toolkit::AskBox(kCyclePrompt, 5, 38, "A", 2, 0, {.key_tables = "1"});
      if (cycle.key == kEscKey) break;
      if (TakeCycleCode(cycle.text, &choices->cycle_code)) {
        choices->print_everyone = false;
        return true;
      }
      toolkit::NoticeWaitEsc(kInvalidRange);
      toolkit::ShowNotice(kEscNotice);
    }
  }
}

// The detail question, then the sort and the report. Esc returns to the options.
void AskDetailAndPrint(const startup::ProgramState& state, ReportChoices& choices,
                       const SummaryFiles& files) {
  for (;;) {
    toolkit::Entry detail = toolkit::AskBox(kDetailPrompt, 9, 38, "L", 1, 0, {.key_tables = "1"});
    if (detail.key == kEscKey) return;
    if (detail.text == "Y" || detail.text == "N") {
      choices.print_detail = detail.text == "Y";
      break;
    }
  }
  if (!files.ar_index_open) {
    data::IndexReportErrorOf(files.ar_index_command, files.ar_index_opened);
    return;
  }
  platform::PrivateDrive own_drive;  // removed, with the sort output, on the way out
  std::string sort_path;
  uint16_t sorted_count = 0;
  if (!OrderAccountCustomers(state, choices, &own_drive, &sort_path, &sorted_count)) return;
  PrintAccountSummary(state, choices, sort_path, sorted_count, files.departments);
  if (platform::FileExists(sort_path)) {
    services::TakeFileOutOfLog(sort_path);
    platform::RemoveFile(sort_path);
  }
}

}  // namespace

void RunAccountSummary(startup::ProgramState& state) {
  startup::CheckRecordLengths(state.file_table, startup::kAccountSummaryRecordFiles);
  startup::BeginProgram(state,
                        {.own_file = "E$ACS1.Exe", .prints = true, .return_program = "E$P42"});
  SummaryFiles files = OpenFiles(state);
  if (!files.transactions_held.ok()) {
    // Not a period without items: a file that lost them.
    toolkit::NoticeWaitEsc(files.transactions_held.message());
  } else if (files.transaction_count == 0) {
    toolkit::NoticeWaitEsc(kEmptyWarning);
  }
  ReportChoices choices;
  while (ChooseCustomers(state, &choices)) AskDetailAndPrint(state, choices, files);
  CloseFiles(state, files);
  startup::ReturnToCaller(state);
}

}  // namespace ar_summary

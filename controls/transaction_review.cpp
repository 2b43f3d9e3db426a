// Review of today's transactions: the user picks a type from "Today's
// Transactions " and pages through the transactions of that type, one line each,
// with a subtotal per department and running totals of pieces and money. It only
// reads. While a listing is on the screen the station holds the transaction lock;
// a station that wants a listing meanwhile waits for it (control_locks.h).
//
// The lines go to the console, so that the station's escape texts (reverse, bold,
// normal) take effect where the console interprets them.
#include <string>
#include <string_view>
#include <vector>

#include "controls/control_locks.h"
#include "controls/control_settings.h"
#include "controls/transaction_listing.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/operator_list.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/console.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/grid.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace controls {
namespace {

using toolkit::Color;

const char kTitle[] = "Review Transactions";
const char kMenuTitle[] = "Today's Transactions ";
const char kLockedNotice[] = " Transactions Locked By Another Station...Stand By ";
const char kHeadings[] = " Name        Department     Ticket  Loctn  Oper   Pcs      Total ";
const char kNameBlanks[] = "      ";
constexpr int kTransactionSlot = startup::kTransactionFile;

toolkit::GridWindow TypeMenu() {
  std::vector<std::string_view> rows = {kMenuTitle};
  for (const auto& type : kTransactionTypes) rows.push_back(type.menu_text);
  return toolkit::PickMenu(
      {.style = toolkit::GridStyle::kDouble, .line_row = 5, .left = 29, .spacing = 2}, rows);
}

// The transactions of one type, in index order, through the index of the
// transaction file (slot 4, the data file open as file 4). A record that cannot be
// read, or that the index names and the file does not hold (it was cut short), ends
// the listing, as an index failure does, once the user has seen why.
class IndexedTransactions : public TransactionCursor {
 public:
  IndexedTransactions(const startup::FileTableContents& table, char type) : type_(1, type) {
    file_ = startup::ResolveFile(table, startup::kTransactionFile);
    data::IndexOpen(kTransactionSlot, file_);
    data::DataFiles[kTransactionSlot].RequireStoredRecords(true);
    std::string first = "G";
    Take(data::IndexKeyed(first, kTransactionSlot, type_));
  }
  bool OnTransaction() const override { return on_transaction_; }
  // A record could not be read; the user has been told.
  bool unreadable() const { return unreadable_; }
  const data::TransactionRecord& Current() const override { return current_; }
  void Next() override {
    std::string next = "N";
    Take(data::IndexPlain(next, kTransactionSlot));
  }
  void Close() {
    std::string close = "K";
    data::IndexPlain(close, kTransactionSlot);
    data::DataFiles[kTransactionSlot].Close();
    services::TakeFileOutOfLog(file_.data_path);
  }

 private:
  void Take(const data::IndexResult& found) {
    on_transaction_ = found.ok() && data::IndexCurrentKey(found, 1, 1) == type_;
    if (!on_transaction_) return;
    platform::Status read =
        data::ReadTransaction(data::DataFiles[kTransactionSlot], found.record, &current_);
    if (!read.ok()) {
      on_transaction_ = false;
      unreadable_ = true;
      ShowProblem(read.message());
    }
  }

  std::string type_;
  data::FileLocation file_;
  bool on_transaction_ = false;
  bool unreadable_ = false;
  data::TransactionRecord current_;
};

void ShowLockWait() {
  toolkit::ShowNotice(kLockedNotice);
  // The wait blocks without reading a key: the screen is shown first.
  platform::Backend().Present(platform::Video());
}

void WriteListingPage(const startup::ProgramState& state, const TransactionType& type,
                      const ListingPage& page) {
  toolkit::ClearToEnd(2, 1);
  toolkit::DrawFrame(2, 1, 19, 80, toolkit::FrameTop::kCorners);
  toolkit::PrintColor(3, 30, kNameBlanks + services::UpperCase(type.name) + kNameBlanks,
                      Color::kReverse);
  toolkit::PrintAt(4, 7, kHeadings);
  for (const ListingLine& line : page.lines) {
    if (line.department_totals) {
      toolkit::PrintAt(line.row, 7, "");
      platform::ConsoleWrite(state.reverse_text + line.text + state.normal_text + "\r\n");
      platform::ConsoleWrite(state.bold_text);
    } else {
      toolkit::PrintColor(line.row, 7, "", Color::kBright);
      platform::ConsoleWrite(line.text + "\r\n");
    }
  }
  toolkit::PrintColor(kTotalsRow, 7, "", Color::kBright);
  platform::ConsoleWrite(state.reverse_text + page.totals + state.normal_text + "\r\n");
  platform::ConsoleWrite(state.bold_text);
}

// Pages through the listing until the user leaves it with Esc (false) or its
// last page is on the screen (true).
bool RunListing(const startup::ProgramState& state, const TransactionType& type,
                IndexedTransactions& transactions, const ListingNames& names) {
  ListingTotals totals;
  for (;;) {
    ListingPage page = NextListingPage(transactions, names, totals);
    WriteListingPage(state, type, page);
    if (!page.more) return true;
    toolkit::ShowNotice(" <Esc> ");
    toolkit::ShowStatus("Press <+> For More....");
    if (toolkit::InputField(30, 24, "K", 1, 0, {.key_tables = "12"}).key == "ESC") return false;
  }
}

}  // namespace

void ReviewTransactions(const startup::ProgramState& state) {
  data::OperatorList operators;
  platform::Status read = data::ReadOperatorList(
      startup::ResolveFile(state.file_table, startup::kOperatorFile).data_path, &operators);
  if (!read.ok()) toolkit::MessageWaitEsc(read.message());
  data::FileLocation department_file =
      startup::ResolveFile(state.file_table, startup::kDepartmentFile);
  platform::RandomFile departments;
  data::DepartmentNames department_names;
  bool present = false;
  read = data::OpenToRead(department_file.data_path, department_file.record_length, &departments,
                          &present);
  if (read.ok() && present) read = data::ReadDepartmentNames(departments, &department_names);
  if (!read.ok()) toolkit::MessageWaitEsc(read.message());
  ListingNames names{operators, department_names};

  toolkit::GridWindow menu = TypeMenu();
  bool redraw = true;
  for (;;) {
    if (redraw) {
      toolkit::ShowTitle(kTitle, state.settings[services::kStoreHeading], state.today_text);
      toolkit::ClearBlock(2, 1, 25, 80);
    }
    toolkit::ShowNotice("<Esc>");
    toolkit::ShowStatus("Select Transaction Type");
    int row = toolkit::RunGrid(menu).row;
    if (row == 0) break;
    const TransactionType& type = kTransactionTypes[static_cast<size_t>(row - 1)];

    platform::Status locked = LockTransactions(department_file.data_path, ShowLockWait);
    if (!locked.ok()) {
      ShowProblem(locked.message());
      redraw = false;
      continue;
    }
    IndexedTransactions transactions(state.file_table, type.code);
    bool found = transactions.OnTransaction();
    bool last_page = found && RunListing(state, type, transactions, names);
    // The lock goes before the last page waits for Enter: the listing is over.
    ReleaseTransactions(department_file.data_path);
    transactions.Close();
    if (last_page) {
      toolkit::ShowStatus(std::string("No More ") + type.name + "...Press <Enter>");
      toolkit::InputField(45, 24, "K", 1, 0, {.key_tables = "0004"});
    } else if (!found && !transactions.unreadable()) {
      platform::ConsoleWrite(state.bell_text);
      toolkit::NoticeWaitEsc(std::string(" * No ") + type.name + " Found * ");
    }
    // Back to the type menu; the title stays when nothing was listed.
    redraw = found;
  }
  departments.Close();
  services::TakeFileOutOfLog(department_file.data_path);
}

}  // namespace controls

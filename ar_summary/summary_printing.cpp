// The printing of the account summary: the report's lines laid out by its pictures
// (SummaryReport), and the run over the sorted customers that reads each customer
// and its A/R transactions at the moment it prints them (PrintAccountSummary).
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "ar_summary/ar_summary.h"
#include "data/credit_limit.h"
#include "data/index_access.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "data/printer_texts.h"
#include "data/printout_pdf.h"
#include "platform/files/dos_path.h"
#include "platform/printer/printer.h"
#include "platform/terminal/backend.h"
#include "services/dates.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace ar_summary {
namespace {

// Pictures (toolkit::FormatPicture) of the report's lines. The customer line is
// printed in bold, the totals line ends bold.
constexpr std::string_view kCustomerLine =
    "\\        \\ \\                          \\ _(######.## ######.## ######.##_)  ######.## "
    "######.## ######.## ######.## ######.##";
constexpr std::string_view kDetailLine1 =
    "           Branch:\\\\    Billing Cycle:\\\\              Terms:\\\\          Fin "
    "Charges:\\\\            Credit Limit:$$######.##";
constexpr std::string_view kDetailLine2 =
    "                       Last Roll Date:\\      \\      Message:\\\\        Last Pmt "
    "Date:\\      \\      Avail Credit:$$######.##";
constexpr std::string_view kTransaction =
    "B\\\\ \\        \\ \\   \\ \\       \\ \\             \\ ######.##";
// The credit limit and the credit it leaves, last on the two detail lines, and what
// stands there instead for a limit the credit limit file could not give.
constexpr std::string_view kLimitField = "$$######.##";
constexpr std::string_view kUnreadableLimit = " UNREADABLE";
static_assert(kDetailLine1.ends_with(kLimitField) && kDetailLine2.ends_with(kLimitField));
static_assert(kUnreadableLimit.size() == kLimitField.size());
constexpr std::string_view kTotalsLine =
    "A/R SUMMARY TOTALS                      ######.## ######.## ######.##   "
    "######.## ######.## ######.## ######.## ######.##";
constexpr std::string_view kCustomerCount = "TOTAL CUSTOMERS      ######";
constexpr std::string_view kAmountField = "######.##";
constexpr std::string_view kTransactionCount = "TOTAL TRANSACTIONS   ######";

// Where the amount fields ("######.##") of a picture begin in the line it lays out:
// a "_" prints the character after it, a text field "\  \" is as wide as it is
// written, anything else takes one column.
std::vector<size_t> AmountColumns(std::string_view picture) {
  std::vector<size_t> columns;
  size_t column = 0;
  for (size_t at = 0; at < picture.size();) {
    if (picture[at] == '_') {
      at += 2;
      ++column;
    } else if (picture[at] == '\\') {
      const size_t end = picture.find('\\', at + 1);
      column += end - at + 1;
      at = end + 1;
    } else if (picture.substr(at).starts_with(kAmountField)) {
      columns.push_back(column);
      at += kAmountField.size();
      column += kAmountField.size();
    } else {
      ++at;
      ++column;
    }
  }
  return columns;
}

// An amount too wide for its field keeps the picture's overflow mark, "%", but not
// its room, so that every column after it stays under its heading: it shows in whole
// dollars, or in thousands ("K") or millions ("M") of them, right-aligned in the
// field; what even that cannot show fills the field with "%".
bool FitsAmountField(const base::BcdReal& amount) {
  const base::BcdReal shown = amount.Round(2);
  return shown < 1000000 && shown > -100000;
}

std::string OverflowText(const base::BcdReal& amount) {
  struct Scale {
    int digits;  // dropped, rounded
    std::string_view suffix;
  };
  constexpr Scale kScales[] = {{0, ""}, {3, "K"}, {6, "M"}};
  const size_t width = kAmountField.size();
  for (const Scale& scale : kScales) {
    const base::BcdReal shown =
        amount.Round(-scale.digits) / base::BcdReal::Scaled(1, -scale.digits);
    const std::string text = "%" + shown.Round(0).ToText() + std::string(scale.suffix);
    if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
  }
  return std::string(width, '%');
}

// The pictures, read once.
struct Pictures {
  toolkit::Picture customer_line{kCustomerLine};
  toolkit::Picture detail_line1{kDetailLine1};
  toolkit::Picture detail_line2{kDetailLine2};
  toolkit::Picture transaction{kTransaction};
  toolkit::Picture totals_line{kTotalsLine};
  toolkit::Picture customer_count{kCustomerCount};
  toolkit::Picture transaction_count{kTransactionCount};
  std::vector<size_t> customer_amounts = AmountColumns(kCustomerLine);
  std::vector<size_t> totals_amounts = AmountColumns(kTotalsLine);
};

const Pictures& Laid() {
  static const Pictures pictures;
  return pictures;
}

constexpr std::string_view kTitle = "ACCOUNTS RECEIVABLE SUMMARY";
constexpr std::string_view kEveryCycle = "PRINT ALL";
constexpr std::string_view kColumnHeads =
    "CODE       NAME                          "
    "    AGE 1     AGE 2     AGE 3   "
    " PREV BAL  PMNT-CRD   CHARGES  FIN CHRG   BALANCE";
constexpr std::string_view kPastDue = "* * *  PAYMENT PAST DUE  * * *";
constexpr std::string_view kNoActivity = "* * * * NO ACTIVITY * * * *";
constexpr std::string_view kEndMark = "*  *  *  *  *";
// The last line of a report that was stopped: the customers printed, the last
// one's code and why.
constexpr std::string_view kStopLineStart = "* * *  REPORT STOPPED AFTER CUSTOMER ";
constexpr std::string_view kStopLineEnd = "  * * *";
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kLineEnd = "\r\n";

// Transaction kinds "1" to "5"; any other kind prints blanks.
constexpr std::array<std::string_view, 5> kKindTexts = {" Payment", "Credit M", " Debit M",
                                                        "  Charge", "Fin Chrg"};
constexpr std::string_view kUnknownKind = "        ";

constexpr int kReportWidth = 125;
constexpr int kDateColumn = 112;  // DATE: and PAGE: on the header lines
constexpr int kTitleColumn = 49;  // 62.5 - 27 / 2
constexpr int kRightHalf = 63;    // the second transaction of a line
constexpr int kNoActivityColumn = 50;
constexpr int kEndMarkColumn = 55;
constexpr uint32_t kPageLimit = 50;
constexpr uint32_t kHeaderLines = 5;

// The report goes to the printer in pieces of about this size.
constexpr size_t kPrinterPiece = 64 * 1024;
// Records a read over the network takes at once (ReadInPieces): 64 KiB of customers,
// 32 KiB of transactions.
constexpr int kCustomerPiece = 256;
constexpr int kTransactionPiece = 256;

constexpr std::string_view kPrintingNotice = " Printing Account Summary ";
constexpr std::string_view kProgressEnd = " Customers...Press <Esc> To Stop";
constexpr std::string_view kStopQuestion = " Stop Printing? (Y,N) ";
constexpr std::string_view kPrinterBusy = " Printer In Use By Another Station...Stand By ";
constexpr std::string_view kCancelStatus = "<Esc>=Cancel";
constexpr std::string_view kNotPrintedNotice = " * Account Summary Not Printed * ";
constexpr std::string_view kLeftOutNotice = " * Unreadable Records Left Out Of The Summary * ";
constexpr std::string_view kLimitsUnreadableNotice =
    " * Unreadable Credit Limits Shown As UNREADABLE * ";
constexpr std::string_view kIndexFailed = "THE A/R INDEX FAILED";

// The centred column of a text in the report's width, a half rounded up.
int CentredColumn(size_t length) {
  return (kReportWidth + 1 - static_cast<int>(length)) / 2;
}

std::string DateOf(std::string date) {
  return services::FormatDate(date);
}

base::BcdReal Count(uint32_t n) {
  return base::BcdReal(static_cast<long long>(n));
}

}  // namespace

SummaryReport::SummaryReport(const startup::ProgramState& state, const ReportChoices& choices,
                             const data::DepartmentNames& departments)
    : choices_(choices),
      departments_(departments),
      heading_(state.settings[services::kStoreHeading]),
      today_text_(state.today_text),
      printer_(state.printer_texts) {}

void SummaryReport::Text(std::string_view text) {
  output_ += text;
  column_ += static_cast<int>(text.size());
}

void SummaryReport::Picture(const toolkit::Picture& picture,
                            std::initializer_list<toolkit::PictureArgument> values) {
  size_t before = output_.size();
  picture.AppendTo(output_, values);
  column_ += static_cast<int>(output_.size() - before);
}

void SummaryReport::AmountsPicture(const toolkit::Picture& picture,
                                   const std::vector<size_t>& columns,
                                   toolkit::PictureArgument* values, size_t count,
                                   size_t first_amount) {
  std::array<std::string, 8> overflow;
  bool any = false;
  for (size_t i = first_amount; i < count; ++i) {
    const auto* amount = std::get_if<base::BcdReal>(&values[i]);
    if (amount == nullptr || FitsAmountField(*amount)) continue;
    overflow[i - first_amount] = OverflowText(*amount);
    values[i] = base::BcdReal(0);
    any = true;
  }
  const size_t before = output_.size();
  picture.AppendTo(output_, values, count);
  column_ += static_cast<int>(output_.size() - before);
  if (!any) return;
  for (size_t k = 0; k < columns.size() && k < overflow.size(); ++k) {
    if (!overflow[k].empty()) output_.replace(before + columns[k], overflow[k].size(), overflow[k]);
  }
}

void SummaryReport::Control(std::string_view text) {
  output_ += text;
}

void SummaryReport::MoveTo(int column) {
  if (column > column_) Text(std::string(static_cast<size_t>(column - column_), ' '));
}

void SummaryReport::EndLine() {
  output_ += kLineEnd;
  column_ = 1;
}

void SummaryReport::Begin() {
  Control(printer_.form_long);
  Control(printer_.pitch_compressed);
  page_ = 0;
  customers_ = transactions_ = line_count_ = 0;
  for (base::BcdReal& total : totals_) total = 0;
  PageHeader();
}

void SummaryReport::PageHeader() {
  ++page_;
  Control(printer_.bold_on);
  EndLine();
  const std::string time = "TIME:" + services::ClockText();
  const std::string date = "DATE:" + today_text_;
  // The heading has what the time and the date leave of the line. A heading too
  // long to be centred between them with a blank either side starts where the
  // time ends and pushes the date on, as far as the report's last column.
  const std::string_view heading =
      std::string_view(heading_).substr(0, kReportWidth - time.size() - date.size());
  Text(time);
  MoveTo(CentredColumn(heading.size()));
  Text(heading);
  MoveTo(kDateColumn);
  Text(date);
  EndLine();
  Text("BCYC: ");
  Text(choices_.print_everyone ? kEveryCycle : std::string_view(choices_.cycle_code));
  MoveTo(kTitleColumn);
  Text(kTitle);
  MoveTo(kDateColumn);
  Text("PAGE: " + std::to_string(page_));
  EndLine();
  Text(kColumnHeads);
  Control(printer_.bold_off);
  EndLine();
  Text(std::string(kReportWidth, '='));
  EndLine();
  lines_ = kHeaderLines;
}

void SummaryReport::BreakPageIfFull() {
  if (lines_ <= kPageLimit) return;
  Control(kFormFeed);
  EndLine();
  PageHeader();
}

bool SummaryReport::Prints(const data::CustomerRecord& customer) const {
  if (customer.status != "O" || customer.type != "A") return false;
  return choices_.print_everyone ||
         services::TrimBlanks(choices_.cycle_code) == customer.billing_cycle;
}

void SummaryReport::AddCustomer(const data::CustomerRecord& c,
                                const std::optional<base::BcdReal>& limit) {
  BreakPageIfFull();
  const std::array<base::BcdReal, 8> amounts = {
      c.age1,     c.age2,    c.age3,           c.previous_balance,
      c.payments, c.charges, c.finance_charge, c.balance};
  Control(printer_.bold_on);
  full_name_.assign(c.name).append(" ").append(c.name2);
  toolkit::PictureArgument line[] = {c.code,     full_name_, amounts[0], amounts[1], amounts[2],
                                     amounts[3], amounts[4], amounts[5], amounts[6], amounts[7]};
  AmountsPicture(Laid().customer_line, Laid().customer_amounts, line, std::size(line), 2);
  Control(printer_.bold_off);
  EndLine();
  ++lines_;
  if (choices_.print_detail) {
    // Without a limit both fields are laid out as zeros, which fit, then marked.
    const base::BcdReal known = limit.value_or(0);
    const base::BcdReal available = limit ? known - c.balance : base::BcdReal(0);
    auto unreadable = [&] {
      if (!limit)
        output_.replace(output_.size() - kLimitField.size(), kLimitField.size(), kUnreadableLimit);
    };
    Picture(Laid().detail_line1,
            {c.branch, c.billing_cycle, c.terms_code, c.finance_charges, known});
    unreadable();
    EndLine();
    Picture(Laid().detail_line2,
            {DateOf(c.last_roll_date), c.message_code, DateOf(c.last_payment_date), available});
    unreadable();
    EndLine();
    lines_ += 2;
  }
  if (c.payments.IsZero() && c.previous_balance > 0) Text(kPastDue);
  EndLine();
  ++lines_;
  ++customers_;
  last_code_ = services::TrimBlanks(c.code);
  for (size_t i = 0; i < amounts.size(); ++i) totals_[i] += amounts[i];
  line_count_ = 0;
}

void SummaryReport::AddTransaction(const data::ArTransaction& t) {
  BreakPageIfFull();
  std::string_view kind = kUnknownKind;
  if (t.kind.size() == 1 && t.kind[0] >= '1' && t.kind[0] <= '5') {
    kind = kKindTexts[static_cast<size_t>(t.kind[0] - '1')];
  }
  // A department number the store does not have prints no name.
  std::string_view description;
  if (t.kind == data::kArCharge) description = departments_.Of(t.department + 1);
  base::BcdReal amount = t.amount;
  if (t.kind == data::kArPayment || t.kind == data::kArCreditMemo) {
    amount = -(t.first_amount + t.amount);
  }
  ++line_count_;
  bool second = line_count_ % 2 == 0;
  if (second) MoveTo(kRightHalf);
  Picture(Laid().transaction, {t.branch, kind, DateOf(t.date), t.reference, description, amount});
  if (second) {
    EndLine();
    ++lines_;
  }
  ++transactions_;
}

void SummaryReport::EndCustomer() {
  if (line_count_ == 0) {
    MoveTo(kNoActivityColumn);
    Text(kNoActivity);
    EndLine();
    ++lines_;
  } else if (line_count_ % 2 == 1) {
    EndLine();
    ++lines_;
  }
  Text(std::string(kReportWidth, '='));
  EndLine();
  ++lines_;
}

void SummaryReport::End() {
  Control(printer_.bold_on);
  EndLine();
  toolkit::PictureArgument line[] = {totals_[0], totals_[1], totals_[2], totals_[3],
                                     totals_[4], totals_[5], totals_[6], totals_[7]};
  AmountsPicture(Laid().totals_line, Laid().totals_amounts, line, std::size(line), 0);
  Control(printer_.bold_off);
  EndLine();
  EndLine();
  Picture(Laid().customer_count, {Count(customers_)});
  EndLine();
  Picture(Laid().transaction_count, {Count(transactions_)});
  EndLine();
  EndLine();
  MoveTo(kEndMarkColumn);
  Text(kEndMark);
  EndLine();
  Control(printer_.pitch_normal);
  Control(kFormFeed);
  EndLine();
}

void SummaryReport::Stop(std::string_view why) {
  std::string line = std::string(kStopLineStart) + std::to_string(customers_);
  if (!last_code_.empty()) line += ", " + last_code_;
  if (!why.empty()) line += ": " + std::string(why);
  Text(line + std::string(kStopLineEnd));
  EndLine();
  Control(printer_.pitch_normal);
  Control(kFormFeed);
  EndLine();
}

std::string SummaryReport::TakeOutput() {
  // A copy: the output keeps its room for the next piece, which growing anew for
  // every piece took from the system again each time.
  std::string taken(output_);
  output_.clear();
  return taken;
}

namespace {

// The next key typed: its character code, or -1 for an extended key.
int NextTypedKey() {
  int key = platform::ReadKey();
  if (key != 0) return key;
  platform::ReadKey();  // its scan code
  return -1;
}

void DropTypedKeys() {
  while (platform::KeyWaiting()) NextTypedKey();
}

// Failures of one kind: how many, and the first of them named.
class Failures {
 public:
  void Note(const platform::Status& status, uint32_t count = 1) {
    if (status.ok()) return;
    if (count_ == 0) first_ = status;
    count_ += count;
  }
  bool any() const { return count_ > 0; }
  std::string Named() const {
    std::string named = first_.message();
    if (count_ > 1) named += " (and " + std::to_string(count_ - 1) + " more)";
    return named;
  }

 private:
  platform::Status first_;
  uint32_t count_ = 0;
};

// What a report could not read: the records it left out, and the credit limits it
// printed as UNREADABLE for customers it printed.
class LeftOut {
 public:
  void Note(const platform::Status& status, uint32_t records = 1) {
    records_.Note(status, records);
  }
  void NoteLimit(const platform::Status& status) { limits_.Note(status); }
  bool any() const { return records_.any() || limits_.any(); }
  // The notice whose words hold for what happened.
  std::string_view Notice() const {
    return records_.any() ? kLeftOutNotice : kLimitsUnreadableNotice;
  }
  std::string Named() const {
    if (!limits_.any()) return records_.Named();
    std::string limits = "Credit limits: " + limits_.Named();
    return records_.any() ? records_.Named() + "; " + limits : limits;
  }

 private:
  Failures records_;
  Failures limits_;
};

// The operator's side of a report while it prints: how far it is, on the status
// line a few times a second, and Esc to stop it. Every other key typed meanwhile
// is dropped, so that nothing typed in impatience acts once the report has ended.
class PrintingProgress {
 public:
  explicit PrintingProgress(uint32_t sorted) : sorted_(sorted) {}

  // The notice and the count, now.
  void Show(uint32_t printed) {
    toolkit::ShowNotice(kPrintingNotice);
    ShowCount(printed);
  }

  // After each customer, and while the printer takes no more: the count now and
  // then, and the keys typed since the last look (the first look comes at once).
  void Look(uint32_t printed) {
    if (stop_chosen_) return;
    const Clock::time_point now = Clock::now();
    if (!looked_ || now - last_look_ >= kKeyInterval) {
      looked_ = true;
      last_look_ = now;
      while (platform::KeyWaiting()) {
        if (NextTypedKey() != platform::key::kEsc) continue;
        if (StopConfirmed()) {
          stop_chosen_ = true;
          return;
        }
        Show(printed);
      }
    }
    if (now - last_count_ >= kCountInterval) ShowCount(printed);
  }
  // True once the operator has chosen to stop.
  bool StopChosen(uint32_t printed) {
    Look(printed);
    return stop_chosen_;
  }

  // The keys typed meanwhile are dropped, and row 25 is as the notice left it.
  void End() {
    DropTypedKeys();
    toolkit::ClearBlock(25, 1, 25, 80);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kCountInterval = std::chrono::milliseconds(250);
  static constexpr auto kKeyInterval = std::chrono::milliseconds(50);

  void ShowCount(uint32_t printed) {
    last_count_ = Clock::now();
    toolkit::ShowStatus("Printed " + std::to_string(printed) + " Of " + std::to_string(sorted_) +
                        std::string(kProgressEnd));
  }

  // Y stops; N and Esc go on; any other key is no answer.
  static bool StopConfirmed() {
    toolkit::ShowNotice(kStopQuestion);
    for (;;) {
      int key = NextTypedKey();
      if (key == 'Y' || key == 'y') return true;
      if (key == 'N' || key == 'n' || key == platform::key::kEsc) return false;
    }
  }

  uint32_t sorted_;
  bool stop_chosen_ = false;
  bool looked_ = false;
  Clock::time_point last_look_;
  Clock::time_point last_count_;
};

// Waits for another station's report on the same destination to end; Esc gives
// up. Called a few times a second while the wait lasts.
bool WaitForThePrinter(bool* shown) {
  if (!*shown) {
    *shown = true;
    toolkit::ShowNotice(kPrinterBusy);
    toolkit::ShowStatus(kCancelStatus);
  }
  bool escape = false;
  while (platform::KeyWaiting()) escape = NextTypedKey() == platform::key::kEsc || escape;
  return !escape;
}

// Whether an index failure leaves the other customers' lookups sound: a command
// the kit refused for what this customer's key made of it (a "\" in the code
// ends a field of the command text early). Anything else fails in the index
// itself, for every customer after.
bool ConcernsOneLookup(int status) {
  using namespace data::indexkit;
  switch (status) {
    case kWrongKeyForInteger:
    case kGenericInteger:
    case kWrongKeyCount:
    case kBadCommand:
    case kKeyTooLarge:
      return true;
    default:
      return false;
  }
}

// What the transactions of each customer are read into, kept from one to the next.
struct TransactionRoom {
  std::vector<data::IndexListEntry> entries;
  data::ArTransaction transaction;
  uint64_t locks_taken = UINT64_MAX;  // by the searches when the pieces were dropped
};

// The customer's transactions in key order: the entries of the A/R index whose
// first 10 characters are the customer's code, listed by one index command (more
// where a list does not fit the kit's memory). The status that ended the lookup: 0,
// or the failure the index message has shown; the entries listed before it print.
int PrintTransactions(SummaryReport& report, const std::string& code10, TransactionRoom& room,
                      const data::indexkit::SearchRun& searches, LeftOut* left_out) {
  const data::IndexResult listed = data::IndexList(kArSlot, code10, &room.entries);
  // The pieces of transactions read (ReadInPieces) hold while the A/R index's lock
  // has been held without a break since: no transaction can have been added or
  // removed meanwhile, nor a record number given to another.
  const platform::RandomFile& file = data::DataFiles[kArSlot];
  if (file.on_network() && searches.LocksTaken() != room.locks_taken) {
    file.KeepPieces(kTransactionPiece);
    room.locks_taken = searches.LocksTaken();
  }

  for (const data::IndexListEntry& entry : room.entries) {
    platform::Status read =
        data::ReadArTransaction(data::DataFiles[kArSlot], entry.record, &room.transaction);
    if (read.ok()) report.AddTransaction(room.transaction);
    left_out->Note(read);
  }
  using namespace data::indexkit;
  const int status = listed.status;
  return status >= kNoMatch && status <= kNoRecords ? kOk : status;
}

// Customers that the sort could not see, noted: the first of them, or 0.
uint32_t NoteMissingCustomers(const data::FileLocation& master, LeftOut* left_out) {
  uint32_t first = 0;
  uint32_t count = 0;
  platform::Status held = MissingRecords(master, kCustomerSlot, &first, &count);
  left_out->Note(held, count);
  return first;
}

void ShowFailure(std::string_view notice, std::string_view why) {
  toolkit::ShowNotice(notice);
  if (!why.empty()) toolkit::ShowHint(why);
  toolkit::WaitEsc();
}

// Over a network file system each record read is a round trip to the server: the
// customers are read in pieces (as each piece stood when it was first needed), and
// the transactions in pieces kept while the A/R index's lock is (PrintTransactions).
class ReadInPieces {
 public:
  ReadInPieces() {
    const platform::RandomFile& customers = data::DataFiles[kCustomerSlot];
    if (customers.on_network()) customers.KeepPieces(kCustomerPiece);
  }
  ~ReadInPieces() {
    for (int slot : {kCustomerSlot, kArSlot}) data::DataFiles[slot].KeepPieces(0);
  }
  ReadInPieces(const ReadInPieces&) = delete;
  ReadInPieces& operator=(const ReadInPieces&) = delete;
};

// A record that an index names and its file does not hold is damaged, not empty.
class RecordsMustBeStored {
 public:
  RecordsMustBeStored() {
    for (int slot : {kCustomerSlot, kArSlot}) data::DataFiles[slot].RequireStoredRecords(true);
  }
  ~RecordsMustBeStored() {
    for (int slot : {kCustomerSlot, kArSlot}) data::DataFiles[slot].RequireStoredRecords(false);
  }
  RecordsMustBeStored(const RecordsMustBeStored&) = delete;
  RecordsMustBeStored& operator=(const RecordsMustBeStored&) = delete;
};

}  // namespace

platform::Status MissingRecords(const data::FileLocation& file, int slot, uint32_t* first,
                                uint32_t* count) {
  *first = 0;
  *count = 0;
  const platform::RandomFile& data_file = data::DataFiles[slot];
  uint32_t highest = 0;
  // An index that cannot say, or a file not open, is left to its own message.
  if (!data_file.is_open() || !data::IndexHighestRecord(file, &highest).ok()) {
    return platform::Status::Ok();
  }
  // A file whose length cannot be learned holds no record the index names.
  long long size = 0;
  data_file.Size(&size);
  const uint32_t held = static_cast<uint32_t>(size / data_file.record_length());
  if (highest <= held) return platform::Status::Ok();
  *first = held + 1;
  *count = highest - held;
  return platform::Status::Damaged(
      platform::ShownPath(file.data_path) + " ends after record " + std::to_string(held) +
      ", but its index has records up to " + std::to_string(highest) + ": records " +
      std::to_string(held + 1) + " to " + std::to_string(highest) + " are missing");
}

bool PrintAccountSummary(const startup::ProgramState& state, const ReportChoices& choices,
                         std::string_view sort_path, uint16_t sorted_count,
                         const data::DepartmentNames& departments) {
  toolkit::ShowNotice(kPrintingNotice);
  SortedCustomers sorted;
  platform::Status printed = sorted.Open(sort_path);
  // A print queue is sent the report as the paper would look.
  platform::PrinterJob printer(data::printout::PrintedFilePdf);
  bool wait_shown = false;
  if (printed.ok()) {
    printed = printer.Open("E$ACS1", [&wait_shown] { return WaitForThePrinter(&wait_shown); });
  }
  if (!printed.ok()) {
    DropTypedKeys();
    ShowFailure(kNotPrintedNotice, printed.message());
    return false;
  }
  const RecordsMustBeStored stored;
  const ReadInPieces pieces;
  LeftOut left_out;
  const uint32_t missing_from = NoteMissingCustomers(
      startup::ResolveFile(state.file_table, startup::kCustomerFile), &left_out);
  // A file that cannot be opened fails each lookup that needs it, said there.
  data::CreditLimits credit_limits;
  if (choices.print_detail)
    credit_limits.Open(startup::ResolveFile(state.file_table, startup::kCreditLimitFile));
  PrintingProgress progress(sorted_count);
  progress.Show(0);
  SummaryReport report(state, choices, departments);
  report.Begin();
  // Set when the report ends early: why, for the notice (the operator's stop needs
  // no words).
  std::optional<std::string> stopped;
  // One customer and its transactions, read again and again into the same room.
  data::CustomerRecord customer;
  TransactionRoom transactions;
  // The A/R index's searches follow one another without a wait of their own.
  data::indexkit::SearchRun searches;
  for (uint32_t i = 1; i <= sorted_count && printed.ok(); ++i) {
    uint16_t record = 0;
    platform::Status read = sorted.Get(i, &record);
    left_out.Note(read);
    if (read.ok() && record != 0) {
      read = data::ReadCustomer(data::DataFiles[kCustomerSlot], record, &customer,
                                data::CustomerFields::kAccountSummary);
      if (missing_from == 0 || record < missing_from) left_out.Note(read);
    }
    if (read.ok() && record != 0 && report.Prints(customer)) {
      std::optional<base::BcdReal> limit;
      if (choices.print_detail) {
        base::BcdReal read;
        platform::Status looked_up = credit_limits.Lookup(customer.credit_limit_code, &read);
        left_out.NoteLimit(looked_up);
        if (looked_up.ok()) limit = read;
      }
      report.AddCustomer(customer, limit);
      const int status = PrintTransactions(report, data::CustomerKey(customer.code), transactions,
                                           searches, &left_out);
      report.EndCustomer();
      if (status != data::indexkit::kOk) {
        const std::string code = services::TrimBlanks(customer.code);
        const std::string number = std::to_string(status);
        if (!ConcernsOneLookup(status)) {
          stopped = "The A/R index failed at customer " + code + " (status " + number +
                    "); the report stops there";
          report.Stop(kIndexFailed);
          break;
        }
        left_out.Note(platform::Status::Error("The A/R transactions of customer " + code +
                                              " could not be looked up (status " + number + ")"));
        progress.Show(report.customers());
      }
    }
    if (report.output_size() >= kPrinterPiece) {
      printed = printer.Write(report.TakeOutput(), [&] { progress.Look(report.customers()); });
    }
    if (platform::KeyWaiting()) searches.Pause();  // a key may ask the operator
    if (printed.ok() && progress.StopChosen(report.customers())) {
      report.Stop("");
      stopped = "";
      break;
    }
  }
  searches.Pause();
  sorted.Close();
  credit_limits.Close();
  if (printed.ok()) {
    if (!stopped) report.End();
    printed = printer.Write(report.TakeOutput());
  }
  if (printed.ok()) printed = printer.Close();
  progress.End();
  if (!printed.ok()) {
    printer.Abandon();
    ShowFailure(kNotPrintedNotice, printed.message());
    return false;
  }
  // Where the report is, or what the print queue said of it.
  if (!printer.receipt().empty()) ShowFailure(" " + printer.receipt() + " ", "");
  if (stopped) {
    ShowFailure(
        " * Account Summary Stopped After Customer " + std::to_string(report.customers()) + " * ",
        *stopped);
  }
  if (left_out.any()) ShowFailure(left_out.Notice(), left_out.Named());
  return !stopped;
}

}  // namespace ar_summary

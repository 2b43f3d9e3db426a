// The printing of the account summary: the report's lines laid out by its pictures
// (SummaryReport), and the run over the sorted customers that reads each customer
// and its A/R transactions at the moment it prints them (PrintAccountSummary).
#include <array>

#include "ar_summary/ar_summary.h"
#include "data/credit_limit.h"
#include "data/indexkit/status_codes.h"
#include "data/printer_texts.h"
#include "platform/printer.h"
#include "services/dates.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"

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
constexpr std::string_view kTotalsLine =
    "A/R SUMMARY TOTALS                      ######.## ######.## ######.##   "
    "######.## ######.## ######.## ######.## ######.##";
constexpr std::string_view kCustomerCount = "TOTAL CUSTOMERS      ######";
constexpr std::string_view kTransactionCount = "TOTAL TRANSACTIONS   ######";

// The pictures, read once.
struct Pictures {
  toolkit::Picture customer_line{kCustomerLine};
  toolkit::Picture detail_line1{kDetailLine1};
  toolkit::Picture detail_line2{kDetailLine2};
  toolkit::Picture transaction{kTransaction};
  toolkit::Picture totals_line{kTotalsLine};
  toolkit::Picture customer_count{kCustomerCount};
  toolkit::Picture transaction_count{kTransactionCount};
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
constexpr std::string_view kFormFeed = "\f";
constexpr std::string_view kLineEnd = "\r\n";

// Transaction kinds "1" to "5"; any other kind prints blanks.
constexpr std::array<std::string_view, 5> kKindTexts = {" Payment", "Credit M", " Debit M",
                                                        "  Charge", "Fin Chrg"};
constexpr std::string_view kUnknownKind = "        ";

constexpr int kReportWidth = 125;
constexpr int kDateColumn = 112;  // DATE: and PAGE: on the header lines
constexpr int kTitleColumn = 49;  // 62.5 - 27 / 2
// The store heading runs from one blank after the time to one blank before DATE:.
constexpr size_t kHeadingRoom = 96;
constexpr int kRightHalf = 63;  // the second transaction of a line
constexpr int kNoActivityColumn = 50;
constexpr int kEndMarkColumn = 55;
constexpr uint32_t kPageLimit = 50;
constexpr uint32_t kHeaderLines = 5;

constexpr int kArSlot = 2;
constexpr int kCustomerSlot = 1;
// The report goes to the printer in pieces of about this size.
constexpr size_t kPrinterPiece = 64 * 1024;

constexpr std::string_view kPrintingNotice = " Printing Account Summary ";
constexpr std::string_view kNotPrintedNotice = " * Account Summary Not Printed * ";
constexpr std::string_view kLeftOutNotice = " * Unreadable Records Left Out Of The Summary * ";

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

SummaryReport::SummaryReport(const ReportChoices& choices, const data::DepartmentNames& departments)
    : choices_(choices),
      departments_(departments),
      heading_(services::StationSettings[services::kStoreHeading].substr(0, kHeadingRoom)) {}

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
  Control(data::FormLong);
  Control(data::PitchCompressed);
  page_ = 0;
  customers_ = transactions_ = line_count_ = 0;
  for (base::BcdReal& total : totals_) total = 0;
  PageHeader();
}

void SummaryReport::PageHeader() {
  ++page_;
  Control(data::BoldOn);
  EndLine();
  services::UpdateClock();
  Text("TIME:" + services::ClockText);
  MoveTo(CentredColumn(heading_.size()));
  Text(heading_);
  MoveTo(kDateColumn);
  Text("DATE:" + startup::TodayText);
  EndLine();
  Text("BCYC: ");
  Text(choices_.print_everyone ? kEveryCycle : std::string_view(choices_.cycle_code));
  MoveTo(kTitleColumn);
  Text(kTitle);
  MoveTo(kDateColumn);
  Text("PAGE: " + std::to_string(page_));
  EndLine();
  Text(kColumnHeads);
  Control(data::BoldOff);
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

void SummaryReport::AddCustomer(const data::CustomerRecord& c, const base::BcdReal& limit) {
  BreakPageIfFull();
  const std::array<base::BcdReal, 8> amounts = {
      c.age1,     c.age2,    c.age3,           c.previous_balance,
      c.payments, c.charges, c.finance_charge, c.balance};
  Control(data::BoldOn);
  full_name_.assign(c.name).append(" ").append(c.name2);
  Picture(Laid().customer_line, {c.code, full_name_, amounts[0], amounts[1], amounts[2], amounts[3],
                                 amounts[4], amounts[5], amounts[6], amounts[7]});
  Control(data::BoldOff);
  EndLine();
  ++lines_;
  if (choices_.print_detail) {
    Picture(Laid().detail_line1,
            {c.branch, c.billing_cycle, c.terms_code, c.finance_charges, limit});
    EndLine();
    Picture(Laid().detail_line2, {DateOf(c.last_roll_date), c.message_code,
                                  DateOf(c.last_payment_date), limit - c.balance});
    EndLine();
    lines_ += 2;
  }
  if (c.payments.IsZero() && c.previous_balance > 0) Text(kPastDue);
  EndLine();
  ++lines_;
  ++customers_;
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
  Control(data::BoldOn);
  EndLine();
  Picture(Laid().totals_line, {totals_[0], totals_[1], totals_[2], totals_[3], totals_[4],
                               totals_[5], totals_[6], totals_[7]});
  Control(data::BoldOff);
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
  Control(data::PitchNormal);
  Control(kFormFeed);
  EndLine();
}

std::string SummaryReport::TakeOutput() {
  std::string taken;
  taken.swap(output_);
  return taken;
}

namespace {

// The first of the read failures of a report, for the notice at its end.
void Note(platform::Status* first, const platform::Status& status) {
  if (first->ok() && !status.ok()) *first = status;
}

// The customer's transactions in key order: the entries of the A/R index whose
// first 10 characters are the customer's code. False when the index failed (its
// message has been shown): the customers after would all print without activity.
bool PrintTransactions(SummaryReport& report, const std::string& code10,
                       data::ArTransaction& transaction, platform::Status* unreadable) {
  data::IndexKeyNumber = "1";
  std::string get = "G";
  data::IndexKeyed(get, kArSlot, code10);
  data::IndexCurrentKey(1, data::kCustomerCodeWidth);
  while (data::IndexKey == code10 && data::IndexStatus == 0) {
    platform::Status read =
        data::ReadArTransaction(data::DataFiles[kArSlot], data::IndexRecord, &transaction);
    if (read.ok()) report.AddTransaction(transaction);
    Note(unreadable, read);
    data::IndexKeyNumber = "1";
    data::IndexCurrentKey(1, data::kArTransactionKeyLength);
    std::string key20 = data::IndexKey;
    std::string after = "A";
    data::IndexAfter(after, kArSlot, key20);
    data::IndexCurrentKey(1, data::kCustomerCodeWidth);
  }
  using namespace data::indexkit;
  return data::IndexStatus == kOk ||
         (data::IndexStatus >= kNoMatch && data::IndexStatus <= kNoRecords);
}

void ShowFailure(std::string_view notice, const platform::Status& status) {
  toolkit::ShowNotice(notice);
  toolkit::ShowHint(status.message());
  toolkit::WaitEsc();
}

}  // namespace

bool PrintAccountSummary(const ReportChoices& choices, std::string_view sort_path,
                         uint16_t sorted_count, const data::DepartmentNames& departments) {
  toolkit::ShowNotice(kPrintingNotice);
  SortedCustomers sorted;
  platform::Status printed = sorted.Open(sort_path);
  platform::PrinterJob printer;
  if (printed.ok()) printed = printer.Open("E$ACS1");
  if (!printed.ok()) {
    ShowFailure(kNotPrintedNotice, printed);
    return false;
  }
  platform::Status unreadable;
  data::CreditLimits credit_limits;
  if (choices.print_detail) {
    Note(&unreadable, credit_limits.Open(startup::ResolveFile(startup::kCreditLimitFile)));
  }
  SummaryReport report(choices, departments);
  report.Begin();
  // One customer and one transaction, read again and again into the same room.
  data::CustomerRecord customer;
  data::ArTransaction transaction;
  for (uint32_t i = 1; i <= sorted_count && printed.ok(); ++i) {
    uint16_t record = 0;
    platform::Status read = sorted.Get(i, &record);
    Note(&unreadable, read);
    if (!read.ok() || record == 0) continue;
    read = data::ReadCustomer(data::DataFiles[kCustomerSlot], record, &customer,
                              data::CustomerFields::kAccountSummary);
    Note(&unreadable, read);
    if (!read.ok() || !report.Prints(customer)) continue;
    base::BcdReal limit;
    if (choices.print_detail) {
      Note(&unreadable, credit_limits.Lookup(customer.credit_limit_code, &limit));
    }
    report.AddCustomer(customer, limit);
    std::string code10 = customer.code;
    int kind = toolkit::kFormatText;
    toolkit::FormatLeft(kind, data::kCustomerCodeWidth, 0, code10);
    if (!PrintTransactions(report, code10, transaction, &unreadable)) {
      printed = platform::Status::Error("The A/R transaction index failed at customer " +
                                        services::TrimBlanks(code10) + ": the report was stopped");
      break;
    }
    report.EndCustomer();
    if (report.output_size() >= kPrinterPiece) printed = printer.Write(report.TakeOutput());
  }
  sorted.Close();
  credit_limits.Close();
  if (printed.ok()) {
    report.End();
    printed = printer.Write(report.TakeOutput());
  }
  platform::Status closed = printer.Close();
  if (printed.ok()) printed = closed;
  if (!printed.ok()) {
    ShowFailure(kNotPrintedNotice, printed);
    return false;
  }
  if (!unreadable.ok()) ShowFailure(kLeftOutNotice, unreadable);
  return true;
}

}  // namespace ar_summary

// The A/R account summary E$ACS1: started by the billing program E$P42 (or from a
// shell in the store directory); it reads no chain request, and returns to E$P42,
// which brings the station back to the menu while the billing program is not
// installed.
//
// The bookkeeper chooses everyone or one billing cycle, with or without customer
// detail, and an order; the sort kit puts the account customers of the customer
// master in that order (customer_sort), and the report prints each one's balances,
// aged amounts, detail and A/R transactions of the period, with totals at the end
// (summary_printing), to the station's printer destination.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "data/ar_transaction.h"
#include "data/customer.h"
#include "data/department.h"
#include "data/file_location.h"
#include "data/printer_texts.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/status.h"
#include "startup/program_state.h"
#include "toolkit/format.h"

namespace ar_summary {

[[noreturn]] void RunAccountSummary(startup::ProgramState& state);

// The index slots, and data file numbers, of the two keyed files the report reads.
constexpr int kCustomerSlot = 1;
constexpr int kArSlot = 2;

// What the operator chose for one report.
struct ReportChoices {
  bool print_everyone = true;     // option 1; false: one billing cycle
  std::string cycle_code = "  ";  // the cycle, right-justified in 2; blanks for everyone
  bool print_detail = false;
};

// --- The customer sort (customer_sort.cpp) ---------------------------------------

enum class SortOrder { kTelephone = 1, kName = 2, kZipCode = 3 };

// The billing cycle code as typed, upper-cased and right-justified in 2 ("1" gives
// " 1"); false for an entry the sort cannot take: a "\" would end the selection's
// value and break the request text.
bool TakeCycleCode(std::string_view entry, std::string* cycle_code);

// The sort output of a station: the drive of the customer master, "TSAC1." and the
// station number (C:TSAC1.3, C:TSAC1.12), so every station has its own.
std::string SortFilePath(const data::FileLocation& customers, int station);

// The sort kit's request text for the account customers (status "O", type
// "A" and a blank; of one billing cycle unless choices.print_everyone) of the
// customer master, in the order given, into the sort output. The work-file letter
// is the station's one character (data/sortkit/sort_kit.h).
//   head       "7\letter\0\0\master\output\0\record length\N\N\0\"
//   key        telephone "2\10\A\A\0\", name "12\45\A\A\0\", zip code "119\9\A\A\0\"
//   selection  "N\R\1\1\A\E\O\R\134\2\A\E\A " (status O, type A and a blank), then
//              "\R\138\2\A\E\" and the cycle for one cycle, then "\0"
std::string SortRequest(SortOrder order, const ReportChoices& choices,
                        const data::FileLocation& customers, std::string_view sort_path,
                        int station);

// The sort menu, the printer prompt and the sort of the account customers chosen
// into the station's sort output. True with its path and the number of customers in
// it when a sorted list exists; false when the operator left the sort menu with Esc
// (a failed or empty sort has been shown and leaves the operator in the menu).
// Where the customer master's directory cannot be written (a read-only store), the
// sort output goes to own_drive, a folder of the station's own that the caller
// keeps until it is done with the output.
bool OrderAccountCustomers(const startup::ProgramState& state, const ReportChoices& choices,
                           platform::PrivateDrive* own_drive, std::string* sort_path,
                           uint16_t* sorted_count);

// Reads the sort output in print order, a block of record numbers at a time, so
// that memory does not grow with the number of customers.
class SortedCustomers {
 public:
  platform::Status Open(std::string_view sort_path);
  // The customer record number of the i-th customer, i from 1; 0 names none.
  platform::Status Get(uint32_t i, uint16_t* record);
  void Close();

 private:
  platform::RandomFile file_;
  uint32_t block_ = 0;  // the block in bytes_, from 1; 0: none read yet
  std::string bytes_;
};

// --- The printing (summary_printing.cpp) -----------------------------------------

// The report's bytes, exactly as the printer receives them, from the records given
// to it in print order: the page headers, one block per printed customer with its
// transactions two to a line, page breaks before a customer line or a transaction
// past line 50 of a page, and the totals. The report is 125 columns wide in the
// printer's compressed pitch, with the control texts of data/printer_texts as they
// stand when the report begins; the heading is the store heading, the date today's,
// the time of day read at each page header.
class SummaryReport {
 public:
  // The store heading and the date of its page headers, and the printer's control
  // texts, come from the state.
  SummaryReport(const startup::ProgramState& state, const ReportChoices& choices,
                const data::DepartmentNames& departments);

  // Form length, compressed pitch and the first page header.
  void Begin();
  // Whether the customer, as read at print time, gets a block: a customer in use
  // ("O") who is an account customer ("A") of the cycle chosen. The sort chose by
  // the same rule, but a customer may have changed since.
  bool Prints(const data::CustomerRecord& customer) const;
  // The customer's block: its line, the two detail lines when chosen (limit is the
  // customer's credit limit; without one, a limit that could not be read, both lines
  // say UNREADABLE where it and the credit it leaves would go), the past-due line.
  // Adds the customer to the totals.
  void AddCustomer(const data::CustomerRecord& customer, const std::optional<base::BcdReal>& limit);
  // One of the customer's transactions, on the left or right half of a line.
  void AddTransaction(const data::ArTransaction& transaction);
  // "NO ACTIVITY" or the end of an open line, then the customer's rule.
  void EndCustomer();
  // The totals, normal pitch and the last form feed.
  void End();
  // Instead of the totals, for a report that ends early: a last line saying after
  // which customer it stopped (the customers printed, the last one's code) and
  // why, then normal pitch and the last form feed.
  void Stop(std::string_view why);
  uint32_t customers() const { return customers_; }

  // The bytes made since the last call; the caller hands them on to the printer as
  // they come, so that the report is never held whole.
  std::string TakeOutput();
  size_t output_size() const { return output_.size(); }

 private:
  void PageHeader();
  void BreakPageIfFull();
  void Text(std::string_view text);  // printed characters
  // A line's printed characters laid out by a picture.
  void Picture(const toolkit::Picture& picture,
               std::initializer_list<toolkit::PictureArgument> values);
  // A line with amount columns (from values[first_amount] on, at the columns given)
  // laid out by its picture: an amount too wide for its column keeps to it
  // (summary_printing.cpp, OverflowText).
  void AmountsPicture(const toolkit::Picture& picture, const std::vector<size_t>& columns,
                      toolkit::PictureArgument* values, size_t count, size_t first_amount);
  void Control(std::string_view text);  // control texts, which take no column
  void MoveTo(int column);              // blanks up to the column, counted from 1
  void EndLine();

  ReportChoices choices_;
  const data::DepartmentNames& departments_;
  std::string heading_;  // the store heading, cut to fit its line at each page header
  std::string today_text_;
  data::PrinterTexts printer_;
  std::string output_;
  std::string full_name_;  // the customer line's name, kept for its room
  int column_ = 1;         // where the next character of the open line prints
  uint32_t page_ = 0;
  uint32_t lines_ = 0;  // lines printed on the page
  uint32_t customers_ = 0;
  uint32_t transactions_ = 0;
  uint32_t line_count_ = 0;  // transactions of the current customer
  std::string last_code_;    // of the last customer printed
  base::BcdReal totals_[8];
};

// The records the index of a keyed file has handed out that its data file (open in
// the slot) no longer holds, as a cut file leaves them: ok when there are none, else
// a damaged status naming them, *first the first of them and *count how many.
platform::Status MissingRecords(const data::FileLocation& file, int slot, uint32_t* first,
                                uint32_t* count);

// Prints the account summary of the customers the sort output lists, to the
// station's printer destination. The customer master (file and slot 1) and the A/R
// transactions (file and slot 2) are open. While it prints, the status line counts
// the customers printed of those sorted, and Esc asks whether to stop; a report
// that is stopped ends with a line saying after which customer, and so does one
// whose A/R index fails for every lookup (after the index's own message). Records
// that cannot be read, that an index names and their file does not hold, and a
// customer whose transactions one lookup could not find (after its message) are
// left out, and named in a notice afterwards. A destination that cannot be
// written leaves no report behind, and a notice says it was not printed. True when
// the whole report reached the destination.
bool PrintAccountSummary(const startup::ProgramState& state, const ReportChoices& choices,
                         std::string_view sort_path, uint16_t sorted_count,
                         const data::DepartmentNames& departments);

}  // namespace ar_summary

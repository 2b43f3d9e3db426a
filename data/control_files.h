// The two settings files of the control settings editor: the A/R control file
// (file-table entry 19), the store-wide settings of customer statements and
// finance charges, and the retail control file (entry 12), the counter settings
// of every network station. Both are settings files (settings_file.h): values are
// named here by the line that holds them, and every line no name is given for
// belongs to the suite's other programs and is carried through unchanged.
//
// A missing or short file reads as complete: an integer line it does not have as
// "0" (which a yes/no setting shows as yes), a text line as empty. Saving writes
// the complete file, every line read included, also those past the last one named.
#pragma once

#include <string>

#include "data/settings_file.h"
#include "platform/status.h"

namespace data {

// --- A/R control file -------------------------------------------------------------
//
// Layout: 25 lines, lines 1-5 integers, lines 6-25 texts:
//   line  2     integer  use preprinted statement forms (yes/no)
//   line  6     text     minimum customer charge, a decimal number ("2.50")
//   line  7     text     statement print width: "1" condensed, "2" elite, "3" pica
//   line  9     text     days in the billing cycle, a whole number
//   line 10     text     past-due notice, up to 50 characters
//   line 11     text     period-to-date finance-charge notice, up to 50 characters
//   lines 12-14 text     statement message, lines 1 to 3, up to 50 characters each
//   line 15     text     annual percentage rate, whole percent
//   lines 1, 3-5 (integers), 8 and 16-25 (texts) are not the editor's.
constexpr int kArControlIntegers = 5;
constexpr int kArControlLines = 25;
enum ArControlLine {
  kPreprintedForms = 2,
  kMinimumCharge = 6,
  kStatementWidth = 7,
  kBillingCycleDays = 9,
  kPastDueNotice = 10,
  kFinanceChargeNotice = 11,
  kStatementMessage1 = 12,
  kStatementMessage2 = 13,
  kStatementMessage3 = 14,
  kPercentageRate = 15,
};

// Reads the file, completed to 25 lines. Fails, with *settings unchanged, when the
// file is there but cannot be read.
platform::Status LoadArControl(const std::string& path, SettingsFile* settings);
// Writes the file whole, completed to 25 lines.
platform::Status SaveArControl(const std::string& path, const SettingsFile& settings);

// --- Retail control file ----------------------------------------------------------
//
// Layout: one block of 50 lines per network station, stations 1 to N in order.
// Lines 1-25 of a block are integers, lines 26-50 texts; a station's line k is line
// (station - 1) x 50 + k of the file. Integers, all yes/no but the one not the
// editor's (10):
//   1 ask colour/pattern at drop-in       14 optional pick-up: yes completed items
//   2 ask rack number at drop-in              only, no all
//   3 bar code scanner attached           15 auto repeat drop-in / pick-up
//   4 print a summary at pick-up          16 prepay all drop-ins
//   5 conveyor controller attached        17 display A/R balances
//   6 print the due date                  18 tag printer attached
//   7 ask the due date at drop-in         19 print the customer reference on tickets
//   8 print the message on tickets        20 print the company name on tickets
//   9 A/R charging at pick-up             21 batch tickets
//  11 cash drawer attached                22 password for reprints
//  12 printer attached                    23 print the customer address on tickets
//  13 print a bar code on tickets         24 pick-ups by location
//                                         25 customer name in bold on tickets
// Texts (line 25 + t for text t), whole numbers but the three yes/no texts ("0"
// yes, "-1" no): 2 default due hours, 3 and 4 name and phone characters of the
// customer search (0-10), 5 ticket lines per page, 6 blank lines before printing,
// 7 ticket print width (1 condensed, 2 elite, 3 pica), 8 code of the ticket message
// (0-30), 9 tag print warning limit, 10 password for the cash drawer, 11 for voids,
// 12 for adjustments. Texts 1 and 13-25 are not the editor's.
//
// Number texts are written as the editor's form holds them, right-justified with
// leading blanks to their field's length (" 8").
constexpr int kStationIntegers = 25;
constexpr int kStationControlLines = 50;
enum StationControlLine {
  kAskColourPattern = 1,
  kAskRackNumber = 2,
  kScannerAttached = 3,
  kPickUpSummary = 4,
  kConveyorAttached = 5,
  kPrintDueDate = 6,
  kAskDueDate = 7,
  kPrintTicketMessage = 8,
  kArChargingAtPickUp = 9,
  kCashDrawerAttached = 11,
  kPrinterAttached = 12,
  kPrintBarCode = 13,
  kOptionalPickUp = 14,
  kAutoRepeat = 15,
  kPrepayDropIns = 16,
  kShowArBalances = 17,
  kTagPrinterAttached = 18,
  kPrintCustomerReference = 19,
  kPrintCompanyName = 20,
  kBatchTickets = 21,
  kReprintPassword = 22,
  kPrintCustomerAddress = 23,
  kPickUpsByLocation = 24,
  kBoldCustomerName = 25,
  kDueHours = kStationIntegers + 2,
  kSearchNameCharacters = kStationIntegers + 3,
  kSearchPhoneCharacters = kStationIntegers + 4,
  kTicketLines = kStationIntegers + 5,
  kTopMargin = kStationIntegers + 6,
  kTicketWidth = kStationIntegers + 7,
  kTicketMessageCode = kStationIntegers + 8,
  kTagWarningLimit = kStationIntegers + 9,
  kCashDrawerPassword = kStationIntegers + 10,
  kVoidPassword = kStationIntegers + 11,
  kAdjustPassword = kStationIntegers + 12,
};

// The retail controls of stations 1 to stations(): the file's lines, and where
// each station's values lie in them.
class RetailControls {
 public:
  RetailControls() = default;
  // The lines of a file read for that many stations, completed to every station's
  // block; lines past the last block stay as they are.
  RetailControls(SettingsFile file, int stations);

  int stations() const { return stations_; }
  const SettingsFile& file() const { return file_; }
  // Line k (1..50) of a station's block.
  const std::string& Line(int station, int k) const;
  // The line of the file that holds line k of a station's block.
  static int FileLine(int station, int k) { return (station - 1) * kStationControlLines + k; }
  // True for a line of a block the file ended inside: a file cut short. The block of
  // a station the file has no line of (one added since) misses nothing, unless the
  // file is there without a line at all: every store has station 1, so an emptied
  // file misses every line.
  bool Missing(int station, int k) const;
  void SetLine(int station, int k, std::string value);
  // Every line of station to's block becomes that of station from.
  void CopyStation(int from, int to);
  // Writes the file whole (SettingsFile::Write).
  platform::Status Write(const std::string& path) { return file_.Write(path); }

 private:
  SettingsFile file_;
  int stations_ = 0;
};

// Reads the file for the number of network stations. Fails,
// with *controls unchanged, when the file is there but cannot be read.
platform::Status LoadRetailControls(const std::string& path, int stations,
                                    RetailControls* controls);
platform::Status SaveRetailControls(const std::string& path, RetailControls& controls);

}  // namespace data

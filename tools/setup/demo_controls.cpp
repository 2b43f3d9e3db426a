/*
 * Turns tables of line numbers and texts into the two settings files of the demo store. The A/R
 * file is one flat set of lines, while the retail file is filled block by block, stations counting
 * from 1, with most values worked out from the station number. Both writers take their paths from
 * the file table and hand finished settings to the save functions of data/. The A/R file goes
 * first; if it fails, its status is returned and the retail file is not attempted.
 */
#include "tools/setup/demo_controls.h"

#include <string>

#include "data/control_files.h"
#include "data/settings_file.h"
#include "startup/file_table.h"

namespace tools::setup {
namespace {

// Goes through IntegerLine, as the plain station number in FillStation does, so flags and numbers
// share one text form.
std::string YesNo(bool yes) {
  return data::IntegerLine(yes ? data::kYes : data::kNo);
}

// A number as the editor's form stores it: right-justified to its field's length.
std::string Justified(int value, size_t length) {
  // Justified(7, 2) gives " 7" and Justified(48, 3) gives " 48". A number already as long as the
  // field comes back whole, never cut. The size test also guards the subtraction, which is
  // unsigned and would wrap to a huge count for a longer text.
  std::string text = std::to_string(value);
  return text.size() >= length ? text : std::string(length - text.size(), ' ') + text;
}

platform::Status WriteArControl(const startup::FileTableContents& table) {
  data::SettingsFile settings;
  const std::pair<int, const char*> kLines[] = {
      {1, "1"},
      {data::kPreprintedForms, "0"},
      {3, "0"},
      {4, "30"},
      {5, "0"},
      {data::kMinimumCharge, " 1.00"},
      {data::kStatementWidth, "2"},
      {8, "STMT"},
      {data::kBillingCycleDays, "30"},
      {data::kPastDueNotice, "Your account is past due. Please remit promptly."},
      {data::kFinanceChargeNotice, "Finance charge on balances over 30 days"},
      {data::kStatementMessage1, "Thank you for your business!"},
      {data::kStatementMessage2, "Ask about our wedding gown preservation."},
      {data::kStatementMessage3, "Open 7 to 7 Monday through Saturday"},
      {data::kPercentageRate, "18"},
      {16, "LASER"},
      {20, "1,2,3"},
  };
  for (const auto& [line, value] : kLines) settings.SetLine(line, value);
  return data::SaveArControl(startup::ResolveFile(table, startup::kArControlFile).data_path,
                             settings);
}

// Station k's counter: every station has a printer; the first a cash drawer and a
// conveyor; odd stations a bar code scanner; the second a tag printer; and so on,
// so that no two stations' blocks are alike.
void FillStation(data::RetailControls& controls, int k) {
  // The remainders spread the values over the stations: due hours are 48, 72 and 24 for stations
  // 1, 2 and 3, and the message code is k * 7 % 31, so 7 for station 1 and 4 for station 5. These
  // patterns repeat as k grows; the lines that hold k itself do not.
  const std::pair<int, std::string> kLines[] = {
      {data::kAskColourPattern, YesNo(true)},
      {data::kAskRackNumber, YesNo(k % 2 == 0)},
      {data::kScannerAttached, YesNo(k % 2 == 1)},
      {data::kPickUpSummary, YesNo(k % 2 == 1)},
      {data::kConveyorAttached, YesNo(k == 1)},
      {data::kPrintDueDate, YesNo(true)},
      {data::kAskDueDate, YesNo(k != 4)},
      {data::kPrintTicketMessage, YesNo(true)},
      {data::kArChargingAtPickUp, YesNo(true)},
      {10, data::IntegerLine(k)},
      {data::kCashDrawerAttached, YesNo(k == 1)},
      {data::kPrinterAttached, YesNo(true)},
      {data::kPrintBarCode, YesNo(k % 2 == 1)},
      {data::kOptionalPickUp, YesNo(false)},
      {data::kAutoRepeat, YesNo(true)},
      {data::kPrepayDropIns, YesNo(false)},
      {data::kShowArBalances, YesNo(k % 3 != 0)},
      {data::kTagPrinterAttached, YesNo(k == 2)},
      {data::kPrintCustomerReference, YesNo(false)},
      {data::kPrintCompanyName, YesNo(true)},
      {data::kBatchTickets, YesNo(k == 3)},
      {data::kReprintPassword, YesNo(true)},
      {data::kPrintCustomerAddress, YesNo(k % 4 == 0)},
      {data::kPickUpsByLocation, YesNo(true)},
      {data::kBoldCustomerName, YesNo(k != 2)},
      {data::kStationIntegers + 1, "Counter " + std::to_string(k)},
      {data::kDueHours, Justified(24 * (1 + k % 3), 3)},
      {data::kSearchNameCharacters, Justified(k == 2 ? 6 : 4, 2)},
      {data::kSearchPhoneCharacters, Justified(7, 2)},
      {data::kTicketLines, Justified(k % 2 == 1 ? 22 : 33, 2)},
      {data::kTopMargin, Justified(k % 2 == 1 ? 2 : 3, 2)},
      {data::kTicketWidth, Justified((k - 1) % 3 + 1, 1)},
      {data::kTicketMessageCode, Justified(k * 7 % 31, 2)},
      {data::kTagWarningLimit, Justified(50, 3)},
      {data::kCashDrawerPassword, YesNo(true)},
      {data::kVoidPassword, YesNo(true)},
      {data::kAdjustPassword, YesNo(k != 1)},
      {data::kStationIntegers + 15, "COM" + std::to_string(k % 2 + 1)},
      {data::kStationIntegers + 20, "Counter " + std::to_string(k) + ", front"},
  };
  for (const auto& [line, value] : kLines) controls.SetLine(k, line, value);
}

platform::Status WriteRetailControls(const startup::FileTableContents& table, int stations) {
  // The controls start from empty settings and are sized for the station count before the loop,
  // which sets lines in blocks 1 to stations. With a count of 0 the loop does nothing and the save
  // still runs.
  data::RetailControls controls(data::SettingsFile(), stations);
  for (int k = 1; k <= stations; ++k) FillStation(controls, k);
  return data::SaveRetailControls(
      startup::ResolveFile(table, startup::kRetailControlFile).data_path, controls);
}

}  // namespace

platform::Status WriteDemoControls(const startup::FileTableContents& table, int stations) {
  platform::Status status = WriteArControl(table);
  return status.ok() ? WriteRetailControls(table, stations) : status;
}

}  // namespace tools::setup

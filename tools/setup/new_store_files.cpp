/*
 * Builds the settings of a non-demo store in memory from fixed values and saves them through the
 * writers of data/. The paths come from the file table, so drive C must already stand for the
 * folder being filled, as CreateStore arranges. Beyond the table, only the station count changes
 * what is written.
 */
#include "tools/setup/new_store_files.h"

#include <string>
#include <utility>

#include "data/control_files.h"
#include "data/operator_list.h"
#include "data/settings_file.h"

namespace tools::setup {
namespace {

std::string YesNo(bool yes) {
  return data::IntegerLine(yes ? data::kYes : data::kNo);
}

platform::Status WriteArControl(const startup::FileTableContents& table) {
  data::SettingsFile settings;
  const std::pair<int, const char*> kLines[] = {
      {data::kPreprintedForms, "-1"}, {data::kMinimumCharge, " 0.00"},
      {data::kStatementWidth, "2"},   {data::kBillingCycleDays, "30"},
      {data::kPercentageRate, "0"},
  };
  for (const auto& [line, value] : kLines) settings.SetLine(line, value);
  return data::SaveArControl(startup::ResolveFile(table, startup::kArControlFile).data_path,
                             settings);
}

platform::Status WriteRetailControls(const startup::FileTableContents& table, int stations) {
  data::RetailControls controls(data::SettingsFile(), stations);
  // Stations count from 1, and their number is not checked here: CreateStore has already refused
  // one outside 1 to kMostStations.
  for (int k = 1; k <= stations; ++k) {
    // Every yes-or-no setting, each stated: a missing line would read as yes. Line
    // 10 between them is not one.
    for (int line = data::kAskColourPattern; line <= data::kBoldCustomerName; ++line) {
      if (line == data::kArChargingAtPickUp + 1) continue;
      // The loop goes by line number, so a setting between its two ends is written as no unless it
      // is named here.
      bool yes = line == data::kPrinterAttached || line == data::kPrintDueDate ||
                 line == data::kAskDueDate || line == data::kPrintCompanyName;
      controls.SetLine(k, line, YesNo(yes));
    }
    // Numbers as the editor's form holds them, right-justified to their fields.
    const std::pair<int, std::string> kTexts[] = {
        {data::kStationIntegers + 1, "Counter " + std::to_string(k)},
        {data::kDueHours, " 24"},
        {data::kSearchNameCharacters, " 4"},
        {data::kSearchPhoneCharacters, " 7"},
        {data::kTicketLines, "22"},
        {data::kTopMargin, " 2"},
        {data::kTicketWidth, "1"},
        {data::kTicketMessageCode, " 0"},
        {data::kTagWarningLimit, " 50"},
        {data::kCashDrawerPassword, YesNo(true)},
        {data::kVoidPassword, YesNo(true)},
        {data::kAdjustPassword, YesNo(true)},
    };
    // Stations differ only in the counter name: of 3 stations the second gets "Counter 2", while
    // the other lines are the same for each.
    for (const auto& [line, value] : kTexts) controls.SetLine(k, line, value);
  }
  return data::SaveRetailControls(
      startup::ResolveFile(table, startup::kRetailControlFile).data_path, controls);
}

}  // namespace

platform::Status WriteNewStoreFiles(const startup::FileTableContents& table, int stations) {
  platform::Status status = WriteArControl(table);
  // The first failure skips the later writes and is returned; files already written stay for the
  // caller to clear away.
  if (status.ok()) status = WriteRetailControls(table, stations);
  if (status.ok()) {
    status = data::WriteOperatorList(startup::ResolveFile(table, startup::kOperatorFile).data_path,
                                     data::OperatorList());
  }
  return status;
}

}  // namespace tools::setup

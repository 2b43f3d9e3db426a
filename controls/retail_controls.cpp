// Retail station controls: the counter settings of every network station. The
// retail control file is locked for the whole run, across every station and every
// screen; the user picks a station from the list (there is none with one station),
// then one of five setting screens or Copy Station from the station's menu, and
// the whole file is written after every menu choice, so the file on disk always
// holds the last screen finished.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "controls/control_locks.h"
#include "controls/control_settings.h"
#include "controls/settings_form.h"
#include "data/control_files.h"
#include "services/station_settings.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/boxes.h"
#include "toolkit/grid.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace controls {
namespace {

using toolkit::CellFormat;
using toolkit::GridLayout;
using toolkit::GridStyle;
using toolkit::GridWindow;
using toolkit::Justify;

const char kLocked[] = " * Retail Control File Locked * ";
const char kTitle[] = "Retail Control File";

// --- The setting screens ----------------------------------------------------------

const CellFormat kYesNo = {.type = "L", .length = 1};
CellFormat Number(int length) {
  return {.type = "PI", .length = length, .justify = Justify::kRight};
}

const std::array<FormRow, 5> kDeviceRows = {{
    {"Use Printer? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrinterAttached},
    {"Use Cash Drawer? (Y,N)", kYesNo, ShownAs::kYesNo, data::kCashDrawerAttached},
    {"Use Bar Code Scanner? (Y,N)", kYesNo, ShownAs::kYesNo, data::kScannerAttached},
    {"Use Tag Printer? (Y,N)", kYesNo, ShownAs::kYesNo, data::kTagPrinterAttached},
    {"Use Conveyor Controller? (Y,N)", kYesNo, ShownAs::kYesNo, data::kConveyorAttached},
}};

const std::array<FormRow, 8> kMenuControlRows = {{
    {"Auto Repeat Drop In/Pick Up? (Y,N)", kYesNo, ShownAs::kYesNo, data::kAutoRepeat},
    {"Display A/R Balances? (Y,N)", kYesNo, ShownAs::kYesNo, data::kShowArBalances},
    {"Password for Cash Drawer? (Y,N)", kYesNo, ShownAs::kYesNo, data::kCashDrawerPassword},
    {"Password for Voids? (Y,N)", kYesNo, ShownAs::kYesNo, data::kVoidPassword},
    {"Password for Adjusts? (Y,N)", kYesNo, ShownAs::kYesNo, data::kAdjustPassword},
    {"Password for Reprints? (Y,N)", kYesNo, ShownAs::kYesNo, data::kReprintPassword},
    {"Search Name Characters (0-10):", Number(2), ShownAs::kNumber, data::kSearchNameCharacters},
    {"Search Phone Characters (0-10):", Number(2), ShownAs::kNumber, data::kSearchPhoneCharacters},
}};
const std::array<RangeCheck, 2> kMenuControlChecks = {{{7, 0, 10}, {8, 0, 10}}};

const std::array<FormRow, 8> kDropInRows = {{
    {"Default Due Hours:", Number(3), ShownAs::kNumber, data::kDueHours},
    {"Tag Print Warning Limit:", Number(3), ShownAs::kNumber, data::kTagWarningLimit},
    {"Color/Pattern? (Y,N)", kYesNo, ShownAs::kYesNo, data::kAskColourPattern},
    {"Enter Rack No? (Y,N)", kYesNo, ShownAs::kYesNo, data::kAskRackNumber},
    {"Enter Due Date? (Y,N)", kYesNo, ShownAs::kYesNo, data::kAskDueDate},
    {"Print Due Date? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintDueDate},
    {"Batch Tickets? (Y,N)", kYesNo, ShownAs::kYesNo, data::kBatchTickets},
    {"Prepay All Drop-Ins? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrepayDropIns},
}};

const std::array<FormRow, 4> kPickUpRows = {{
    {"Allow A/R Charging? (Y,N)", kYesNo, ShownAs::kYesNo, data::kArChargingAtPickUp},
    {"Allow Printing of Summary? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPickUpSummary},
    {"Allow Pick-Ups By Location? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPickUpsByLocation},
    {"Optional Pick-Up (Y=Completed  N=All) (Y,N)", kYesNo, ShownAs::kYesNo, data::kOptionalPickUp},
}};

const std::array<FormRow, 10> kTicketRows = {{
    {"Lines per page (6 x inches per page)", Number(2), ShownAs::kNumber, data::kTicketLines},
    {"Width (1=Condensed  2=Elite  3=Pica) ", Number(1), ShownAs::kNumber, data::kTicketWidth},
    {"Blank Lines before Print (Top Margin)", Number(2), ShownAs::kNumber, data::kTopMargin},
    {"Message code to print (1-30)", Number(2), ShownAs::kNumber, data::kTicketMessageCode},
    {"Print the Message? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintTicketMessage},
    {"Print Bar Code? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintBarCode},
    {"Print Your Company Name? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintCompanyName},
    {"Print BOLD Customer Name? (Y,N)", kYesNo, ShownAs::kYesNo, data::kBoldCustomerName},
    {"Print Customer Reference? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintCustomerReference},
    {"Print Customer Address? (Y,N)", kYesNo, ShownAs::kYesNo, data::kPrintCustomerAddress},
}};
// A message code of 0 prints no message.
const std::array<RangeCheck, 2> kTicketChecks = {{{2, 1, 3}, {4, 0, 30}}};

// The value column is three wide; the heading's length, blanks included, is the
// width of the labels.
const char kValueTitle[] = "   ";
constexpr int kFormLineRow = 10;
constexpr int kFormLeft = 75;
const std::array<SettingsForm, 5> kScreens = {{
    {kFormLineRow,
     kFormLeft,
     "ENABLE STATION DEVICES               ",
     kValueTitle,
     kDeviceRows,
     {}},
    {kFormLineRow, kFormLeft, "MENU CONTROLS                      ", kValueTitle, kMenuControlRows,
     kMenuControlChecks},
    {kFormLineRow, kFormLeft, "DROP-IN CONTROLS          ", kValueTitle, kDropInRows, {}},
    {12, kFormLeft, "PICK-UP CONTROLS                           ", kValueTitle, kPickUpRows, {}},
    {kFormLineRow, kFormLeft, "TICKET FORMAT                             ", kValueTitle,
     kTicketRows, kTicketChecks},
}};

// --- The station's menu, the list of stations, Copy Station -------------------------

constexpr int kCopyStation = 6;
const char kMenuTitle[] = "Retail Controls   ";
const std::array<const char*, 6> kMenuItems = {
    "1  Enable Device  ", "2  Menu Control   ", "3  Drop-Ins       ",
    "4  Pick-Ups       ", "5  Ticket Format  ", "6  Copy Station   ",
};

// With one station there is no station to copy to: the menu has five rows, and no
// key can reach a sixth.
GridWindow StationMenu(int stations) {
  std::vector<std::string_view> rows = {kMenuTitle};
  rows.insert(rows.end(), kMenuItems.begin(),
              kMenuItems.begin() + (stations > 1 ? kCopyStation : kCopyStation - 1));
  return toolkit::PickMenu({.style = GridStyle::kDouble, .line_row = 6, .left = 21}, rows);
}

// Ten stations fit the list; from ten on it pages and PgUp, PgDn, + and - page.
constexpr int kListPage = 10;
const char kListTitle[] = "Network Stations";
const char kPageNotice[] = "<PgUp>    <PgDn>";
const char kEscNotice[] = "     <Esc>";

GridWindow StationList(int stations) {
  bool pages = stations >= kListPage;
  GridWindow list({
      .layout = GridLayout::kTitled,
      .style = GridStyle::kSingleReverse,
      .line_row = 5,
      .left = 2,
      .spacing = 1,
      .last_row = stations,
      .shown_rows = pages ? kListPage : 0,
      .scroll = pages,
      .auto_pick = true,
      .key_tables = pages ? "12045078" : "1",
  });
  list.text(0, 1) = kListTitle;
  for (int k = 1; k <= stations; ++k) {
    std::string number = std::to_string(k);
    number.resize(2, ' ');
    list.text(k, 1) = std::string(1, static_cast<char>('@' + k)) + "   Station #" + number;
  }
  return list;
}

// A number after a blank, as the questions show it.
std::string Spaced(int number) {
  return " " + std::to_string(number);
}

void CopyStation(data::RetailControls& controls, int from) {
  int stations = controls.stations();
  int length = stations < 10 ? 1 : 2;
  for (;;) {
    toolkit::ClearBlock(14, 23, 21, 80);
    toolkit::ShowNotice("<Esc>=Cancel");
    toolkit::Entry target =
        toolkit::AskBox("Copy Controls to which Station # (1 -" + Spaced(stations) + ") ", 15, 25,
                        "PI", length, 0, {.key_tables = "1"});
    if (target.key == "ESC") return;
    int to = base::BcdReal::Parse(target.text).ToInt();
    if (to < 1 || to > stations || to == from) continue;
    toolkit::Entry confirm =
        toolkit::AskBox("CONFIRM - Copy FROM " + Spaced(from) + "  TO " + Spaced(to) + " (Y,N)?",
                        18, 25, "L", 1, 0, {.key_tables = "1"});
    if (confirm.key == "ESC" || confirm.text == "N") continue;
    controls.CopyStation(from, to);
    return;
  }
}

// One station's block of the retail control file as the setting screens see it.
class StationLines : public FormLines {
 public:
  StationLines(const std::string& path, data::RetailControls& controls, int station)
      : path_(path), controls_(controls), station_(station) {}
  const std::string& Path() const override { return path_; }
  const std::string& Line(int k) const override { return controls_.Line(station_, k); }
  void SetLine(int k, std::string value) override {
    controls_.SetLine(station_, k, std::move(value));
  }
  int FileLine(int k) const override { return data::RetailControls::FileLine(station_, k); }
  bool Missing(int k) const override { return controls_.Missing(station_, k); }

 private:
  const std::string& path_;
  data::RetailControls& controls_;
  int station_;
};

// Runs one menu choice on the station's controls.
void RunChoice(const std::string& path, data::RetailControls& controls, int station, int choice) {
  if (choice == kCopyStation) {
    CopyStation(controls, station);
    return;
  }
  StationLines lines(path, controls, station);
  RunSettingsForm(kScreens[static_cast<size_t>(choice - 1)], lines);
}

// The station's menu until Esc; the file is read first and written after every
// choice.
void RunStationMenu(const std::string& path, int stations, int station) {
  data::RetailControls controls;
  platform::Status read = data::LoadRetailControls(path, stations, &controls);
  if (!read.ok()) {
    ShowUnreadable(path, read);
    return;
  }
  GridWindow menu = StationMenu(stations);
  for (;;) {
    toolkit::ClearBlock(2, 19, 21, 80);
    toolkit::ShowNotice("<Esc>");
    toolkit::ShowStatus("Select Option");
    int choice = toolkit::RunGrid(menu).row;
    if (choice == 0) return;
    menu.row = choice;
    RunChoice(path, controls, station, choice);
    platform::Status saved = VerifySettingsFile();
    if (saved.ok()) saved = data::SaveRetailControls(path, controls);
    if (!saved.ok()) ShowNotSaved(path, saved);
  }
}

void ShowRetailTitle(const startup::ProgramState& state) {
  toolkit::ShowTitle(kTitle, state.settings[services::kStoreHeading], state.today_text);
  toolkit::ClearBlock(2, 1, 21, 80);
}

}  // namespace

void EditRetailControls(const startup::ProgramState& state) {
  std::string path = startup::ResolveFile(state.file_table, startup::kRetailControlFile).data_path;
  int stations = base::BcdReal::Parse(state.settings[services::kStationCount]).ToInt();
  if (!BeginSettingsEdit(path, kLocked)) return;
  // A file that cannot be read is said at once, before a station is chosen.
  data::RetailControls controls;
  platform::Status read = data::LoadRetailControls(path, std::max(stations, 1), &controls);
  if (!read.ok()) {
    ShowUnreadable(path, read);
    ReleaseSettingsFile(path);
    return;
  }
  ShowRetailTitle(state);
  if (stations <= 1) {
    RunStationMenu(path, 1, 1);
    ReleaseSettingsFile(path);
    return;
  }
  GridWindow list = StationList(stations);
  for (;;) {
    toolkit::ClearBlock(9, 16, 21, 80);
    toolkit::ShowNotice(stations >= kListPage ? std::string(kPageNotice) + kEscNotice : kEscNotice);
    toolkit::ShowStatus("Select Station");
    int station = toolkit::RunGrid(list).row;
    if (station == 0) break;
    // The list reopens on this station and its page.
    list.row = station;
    RunStationMenu(path, stations, station);
    ShowRetailTitle(state);
  }
  ReleaseSettingsFile(path);
}

}  // namespace controls

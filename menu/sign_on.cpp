/*
 * Brings the station from program start to the main menu and asks for the passwords that guard
 * menu items. RunMenu has the time clock looked for and the access levels loaded into MenuState,
 * then shows the sign-on screen if there is no usable chain request. CheckAccess later takes the
 * level of a chosen item from that MenuState, so LoadAccessTable has to run before it. The levels
 * are kept in one file record of 16-bit numbers, and one offset rule serves both writing and
 * reading them.
 */
#include "menu/sign_on.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "base/byte_order.h"
#include "data/store_format.h"
#include "menu/capacity_check.h"
#include "menu/menu_program.h"
#include "platform/files/files.h"
#include "platform/program/program.h"
#include "platform/settings/clock.h"
#include "platform/terminal/backend.h"
#include "services/dates.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/chaining.h"
#include "toolkit/boxes.h"
#include "toolkit/field_editor.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace menu {

// RunMenu copies this into the settings before the sign-on, and both screens print it from there.
const char kVersion[] = "6.00c";
const char kProductName[] = "Dry Cleaning Store Manager";

namespace {

constexpr int kAccessRecordLength = 128;
constexpr int kAccessColumns = 6;
constexpr int kAccessItems = 10;
constexpr int kAccessLevelBytes = 2 * kAccessColumns * kAccessItems;  // 120; the rest unused
using data::store::kAccessFile;
constexpr std::chrono::milliseconds kWrongPasswordWait{1000};

// Default levels, column by column (Daily .. Utilities), items 1 to 10.
constexpr int kDefaultLevels[kAccessColumns][kAccessItems] = {
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {2, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 1, 2, 0, 0, 0, 0},
};

// Where the level of menu column (1..6), item (1..10) lies in the record.
size_t AccessLevelOffset(int column, int item) {
  // Each column takes 20 bytes, two per item: column 2, item 3 lies at 24, and the last, column 6,
  // item 10, at 118.
  return 2 * kAccessItems * (column - 1) + 2 * (item - 1);
}

// The record runs column by column, the table in memory is indexed by item first. Row 0, row 11,
// column 0 and column 7 have no place in the record and stay 0, which asks for no password.
void TakeLevels(const std::string& record, AccessLevels& levels) {
  for (auto& items : levels) items.fill(0);
  for (int column = 1; column <= kAccessColumns; ++column) {
    for (int item = 1; item <= kAccessItems; ++item) {
      uint16_t level = base::GetLittle16(record, AccessLevelOffset(column, item));
      levels[item][column] = static_cast<int16_t>(level);
    }
  }
}

// Asks one password on row 25 without echo; true when it matches the stored one.
// A wrong one holds the station for a second before the next try, so that
// passwords cannot be tried as fast as keys can be sent; there is no count of
// tries, and nothing is stored.
bool PasswordMatches(const services::StationSettingList& settings, const char* prompt, int col,
                     int setting) {
  toolkit::ShowStatus(prompt);
  std::string typed = toolkit::InputField(col, 25, "A", 8, 0, {.echo = false}).text;
  // Only the typed text is trimmed and put in capitals; the setting is compared as it stands, so
  // it must already be in that form to match.
  if (services::UpperCase(services::TrimBlanks(typed)) == settings[setting]) {
    return true;
  }
  platform::UpdateScreen();
  platform::Wait(kWrongPasswordWait);
  return false;
}

}  // namespace

std::string DefaultAccessRecord() {
  std::string record(kAccessRecordLength, '\0');
  for (int column = 1; column <= kAccessColumns; ++column) {
    for (int item = 1; item <= kAccessItems; ++item) {
      auto level = static_cast<uint16_t>(kDefaultLevels[column - 1][item - 1]);
      record.replace(AccessLevelOffset(column, item), 2, base::Little16(level));
    }
  }
  return record;
}

void DetectTimeClock(MenuState& menu_state) {
  menu_state.time_clock_installed = true;
  menu_state.punched_today = false;
  // Either program file is enough to count the time clock as installed; without both, no punch
  // file is looked for.
  if (platform::ProgramFileSize("QTMCLCK.EXE") <= 0 && platform::ProgramFileSize("QTM.EXE") <= 0) {
    menu_state.time_clock_installed = false;
    return;
  }
  const std::string stamp = services::MakeStamp(platform::SystemDate(), platform::SystemTime());
  // The name moves the stamp's third pair of characters to the front: a stamp starting 123456
  // gives 56_12_34.PCT.
  std::string punch =
      stamp.substr(4, 2) + "_" + stamp.substr(0, 2) + "_" + stamp.substr(2, 2) + ".PCT";
  menu_state.punched_today = platform::FileExists(punch);
}

void LoadAccessTable(MenuState& menu_state) {
  platform::RandomFile file;
  platform::Status read;
  if (platform::FileSize(kAccessFile) <= 0) {
    read = file.Open(kAccessFile, kAccessRecordLength);
    if (read.ok()) read = file.Write(1, DefaultAccessRecord());
    file.Close();
    services::TakeFileOutOfLog(kAccessFile);
  }
  std::string record;
  // Each step runs only if the one before succeeded, so read keeps the first failure and its
  // message, including one from creating the file.
  if (read.ok()) read = file.OpenExisting(kAccessFile, kAccessRecordLength);
  if (read.ok()) read = file.Read(1, &record);
  file.Close();
  services::TakeFileOutOfLog(kAccessFile);
  // A file shorter than the 120 bytes of levels cannot hold them all, even when the read itself
  // reported no error.
  if (read.ok() && platform::FileSize(kAccessFile) < kAccessLevelBytes) {
    read = platform::Status::Error("Access Table Zb4.Mas Is Damaged - Default Levels Used");
  }
  if (!read.ok()) {
    // A damaged table must not open the items it guards: the defaults stand in.
    TakeLevels(DefaultAccessRecord(), menu_state.access_level);
    toolkit::MessageWaitEsc(read.message());
    return;
  }
  TakeLevels(record, menu_state.access_level);
}

void ShowSignOn(startup::ProgramState& state, MenuState& menu_state) {
  toolkit::DrawFrame(2, 17, 11, 62, toolkit::FrameTop::kCorners, toolkit::Color::kBright);
  toolkit::PrintColor(4, 20, kProductName, toolkit::Color::kBright);
  toolkit::PrintColor(5, 20, "         Version " + state.settings[services::kVersionText],
                      toolkit::Color::kBright);
  // The store this station serves, as its configuration names it.
  toolkit::PrintCentered(8, state.settings[services::kStoreHeading], toolkit::Color::kBright);
  toolkit::PrintCentered(9, state.settings[services::kCityLine], toolkit::Color::kBright);
  RunCapacityCheck(state);
  toolkit::AskBox("Press <Enter> to Continue", 23, 3, "A", 1, 0);
  if (!menu_state.time_clock_installed || menu_state.punched_today) return;
  toolkit::PrintAt(23, 1, "");
  menu_state.column = 1;
  menu_state.item = 1;
  // The request for column 1, item 1 is written first because the menu, when started again, finds
  // it and opens there instead of repeating the sign-on. If it cannot be written, the time clock
  // is not started and the main screen follows.
  if (startup::WriteChainRequest(state.StationNumber(), 1, 1))
    startup::StartProgram("QTMZEB", "QTMTEST E$ZEB   ");
}

// Level 1 asks for the manager password, 2 for the comptroller password, 3 for both in that order;
// a wrong first one ends the check. A refusal redraws the main screen here, while after a success
// that is left to the caller.
bool CheckAccess(const startup::ProgramState& state, const MenuState& menu_state, int column,
                 int item) {
  // Clamping keeps the lookup inside the table of 12 items by 8 columns whatever numbers come in.
  int level = menu_state.access_level[std::clamp(item, 0, 11)][std::clamp(column, 0, 7)];
  toolkit::ClearBlock(22, 1, 25, 80);
  if ((level == 1 || level == 3) &&
      !PasswordMatches(state.settings, "Manager Password:", 19, services::kManagerPassword)) {
    DrawMainScreen(state);
    return false;
  }
  if ((level == 2 || level == 3) && !PasswordMatches(state.settings, "Comptroller Password:", 23,
                                                     services::kComptrollerPassword)) {
    DrawMainScreen(state);
    return false;
  }
  return true;
}

}  // namespace menu

#include "menu/menu_program.h"

#include <algorithm>
#include <array>
#include <vector>

#include "menu/sign_on.h"
#include "platform/files/files.h"
#include "platform/program/program.h"
#include "platform/terminal/console.h"
#include "services/station_settings.h"
#include "startup/chaining.h"
#include "toolkit/boxes.h"
#include "toolkit/grid.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace menu {
namespace {

using toolkit::Color;
using toolkit::GridLayout;
using toolkit::GridResult;
using toolkit::GridStyle;
using toolkit::GridWindow;

struct MenuList {
  int width;
  int anchor;                                              // left column of the pull-down
  std::vector<std::pair<const char*, const char*>> items;  // text, program
};

const char kTimeClockProgram[] = "QTMZEB";
// The bar and the pull-downs choose with every key the key file names: Enter, Tab,
// the blank, +, -, *, PgUp and PgDn (a list has no cell a key could start a value in).
const char kMenuKeys[] = "1111111111";
const char kTimeClockItem[] = "1  Time Clock     ";
const char kReservedItem[] = "1  -Reserved-     ";
constexpr int kExitColumn = 7;

const std::array<const char*, 8> kBarLabels = {
    "",          "  Daily  ", "  File   ",   " Report  ",
    "   A/R   ", "  Period ", " Utilities ", "   Exit   "};

const std::array<MenuList, 7> kLists = {{
    {0, 0, {}},
    {24,
     3,
     {{"1  Daily Transactions   ", "E$P11"},
      {"2  Review Transactions  ", "E$CTL2"},
      {"3  End-of-Day Reports   ", "E$P13"}}},
    {19,
     14,
     {{"1  Customers       ", "E$P21"},
      {"2  Price List      ", "E$P22"},
      {"3  Retail Control  ", "E$CTL2"},
      {"4  Messages        ", "E$P24"},
      {"5  Sales Tax       ", "E$P25"},
      {"6  Department Sales", "E$DPT1"}}},
    {24,
     25,
     {{"1  Customer Sort        ", "E$P31"},
      {"2  Customer Inactivity  ", "E$P32"},
      {"3  Overdue Tickets      ", "E$P33"},
      {"4  Location/Ticket      ", "E$P34"},
      {"5  Aged Inventory       ", "E$P35"},
      {"6  Physical Inventory   ", "E$P36"}}},
    {18,
     36,
     {{"1  Postings       ", "E$P41"},
      {"2  Billing Jobs   ", "E$P42"},
      {"3  A/R Control    ", "E$CTL2"},
      {"4  Credit Limits  ", "E$P44"},
      {"5  Payment Terms  ", "E$P45"}}},
    {18,
     47,
     {{kTimeClockItem, kTimeClockProgram},
      {"2  End of Week    ", "E$P52"},
      {"3  End of Month   ", "E$P53"},
      {"4  End of Year    ", "E$P54"}}},
    {20,
     58,
     {{"1  Station Devices  ", "E$P61"},
      {"2  Operators        ", "E$P61"},
      {"3  Passwords        ", "E$P61"},
      {"4  Company Info     ", "E$P64"},
      {"5  File Recovery    ", "E$P65"},
      {"6  Initialization   ", "E$P66"}}},
}};

// The bar on row 1: the seven labels without a frame, the current one bright.
GridWindow BarWindow(const MenuState& menu_state) {
  GridWindow bar({
      .layout = GridLayout::kUnframed,
      .style = GridStyle::kSingleReverse,
      .line_row = 0,
      .left = 2,
      .last_col = kExitColumn,
      .key_tables = kMenuKeys,
  });
  for (int column = 1; column <= kExitColumn; ++column) {
    bar.text(0, column) = std::string(column == kExitColumn ? 12 : 10, ' ');
    bar.text(1, column) = kBarLabels[column];
  }
  bar.col = menu_state.column;
  return bar;
}

// The pull-down of a bar entry, hanging from row 2 at its anchor column, on the
// current item.
GridWindow ListWindow(const MenuState& menu_state, int column) {
  const MenuList& list = kLists[column];
  int n = static_cast<int>(list.items.size());
  GridWindow pull_down({
      .layout = GridLayout::kFrame,
      .style = GridStyle::kDoubleVertical,
      .line_row = 2,
      .left = list.anchor,
      .last_row = n,
      .auto_pick = true,
      .key_tables = kMenuKeys,
  });
  pull_down.text(0, 1) = std::string(list.width, ' ');
  for (int i = 1; i <= n; ++i) pull_down.text(i, 1) = list.items[i - 1].first;
  if (column == 5 && !menu_state.time_clock_installed) pull_down.text(1, 1) = kReservedItem;
  pull_down.row = menu_state.item;
  pull_down.bar_link = true;
  pull_down.bar_item = menu_state.column;
  return pull_down;
}

// The bar with the current menu's label highlighted, and the area below it cleared
// for the pull-down.
void DrawBar(MenuState& menu_state) {
  menu_state.column = std::clamp(menu_state.column, 1, kExitColumn);
  if (menu_state.column < kExitColumn) {
    GridWindow bar = BarWindow(menu_state);
    toolkit::PrintColor(1, 1, " ", Color::kReverse);
    toolkit::DrawGrid(bar);
  }
  toolkit::ClearBlock(3, 2, 14, 79);
  // Row 2 ruled in a single line under the bar.
  toolkit::SetBoxChar(
      toolkit::BoxCharOf(toolkit::LineStyle::kSingle, toolkit::BoxPiece::kHorizontal),
      toolkit::BoxPiece::kHorizontal);
  toolkit::SetColor(Color::kNormal);
  toolkit::DrawHDivider(2, 2, 78, toolkit::DividerKind::kLine);
}

// Starts the chosen item's program, or comes back when it is not installed or does
// not start and the user has seen the notice.
void StartItem(int column, int item) {
  if (column == 5 && item == 1) {
    startup::StartProgram(kTimeClockProgram, "QTM     E$ZEB   ");
  } else {
    startup::StartProgram(ItemProgram(column, item));
  }
}

// Runs a pull-down until the user leaves it sideways or with Esc.
void RunList(const startup::ProgramState& state, MenuState& menu_state, int column) {
  for (;;) {
    GridWindow pull_down = ListWindow(menu_state, column);
    GridResult chosen = toolkit::RunGrid(pull_down);
    menu_state.column = pull_down.bar_item;
    menu_state.item = chosen.row;
    if (!pull_down.bar_link || menu_state.item == 0) return;
    if (column == 5 && menu_state.item == 1 && !menu_state.time_clock_installed) continue;
    if (CheckAccess(state, menu_state, menu_state.column, menu_state.item)) {
      if (startup::WriteChainRequest(state.StationNumber(), menu_state.column, menu_state.item)) {
        StartItem(column, menu_state.item);
      }
      DrawMainScreen(state);
    }
    // Refused, not started, or no chain request written: the main screen has been
    // redrawn without the bar, which goes back over it before the same list opens
    // again.
    DrawBar(menu_state);
  }
}

// Exit has no list: the bar itself waits with Exit highlighted.
void RunExit(const startup::ProgramState& state, MenuState& menu_state) {
  GridWindow bar = BarWindow(menu_state);
  bar.bar_link = true;
  bar.bar_item = menu_state.column;
  GridResult chosen = toolkit::RunGrid(bar);
  menu_state.column = bar.bar_item;
  if (chosen.row == 0 || !bar.bar_link) return;
  std::string chain = startup::ChainRequestFile(state.StationNumber());
  if (platform::FileSize(chain) > 0) platform::RemoveFile(chain);
  toolkit::ClearBlock(1, 1, 25, 80);
  toolkit::PrintColor(5, 5, " DON'T FORGET... ALWAYS BACK UP YOUR SYSTEM. ", Color::kReverse);
  toolkit::SetColor(Color::kBright);
  platform::EndProgram(0);
}

void RunMenuLoop(const startup::ProgramState& state, MenuState& menu_state) {
  for (;;) {
    DrawBar(menu_state);
    if (menu_state.column == kExitColumn) {
      RunExit(state, menu_state);
    } else {
      RunList(state, menu_state, menu_state.column);
    }
    // Back on the bar, whichever way the list was left: the next list opens on its
    // first item.
    menu_state.item = 1;
  }
}

}  // namespace

std::string ItemProgram(int column, int item) {
  if (column < 1 || column > 6) return "";
  const MenuList& list = kLists[column];
  if (item < 1 || item > static_cast<int>(list.items.size())) return "";
  return list.items[item - 1].second;
}

void DrawMainScreen(const startup::ProgramState& state) {
  toolkit::ClearBlock(1, 1, 25, 80);
  toolkit::SetBoxStyle(toolkit::LineStyle::kDoubleVertical);
  toolkit::DrawFrame(2, 1, 15, 80, toolkit::FrameTop::kCorners);
  toolkit::PrintColor(
      16, 17, std::string(kProductName) + ", Version " + state.settings[services::kVersionText],
      Color::kNormal);
  toolkit::ShowNotice("<\x19><\x18>=Move Bar               <\x1b><\x1a>=Next Menu");
  toolkit::ShowStatus("Select Option or Move bar to option and press <Enter>");
}

void RunMenu(startup::ProgramState& state) {
  startup::BeginProgram(state, {.own_file = "ZEB.Exe", .return_program = "E$ZEB"});
  std::string chain = startup::ChainRequestFile(state.StationNumber());
  MenuState menu_state;
  DetectTimeClock(menu_state);
  state.settings[services::kVersionText] = kVersion;
  toolkit::ClearBlock(1, 1, 25, 80);
  LoadAccessTable(menu_state);
  if (platform::FileSize(chain) <= 0 ||
      !startup::ReadChainRequest(state.StationNumber(), menu_state.column, menu_state.item,
                                 startup::kChainRecordShort)) {
    menu_state.column = 1;
    menu_state.item = 1;
    ShowSignOn(state, menu_state);
  }
  // A damaged request may name an item its list does not have: the list opens on
  // its first item rather than on nothing.
  int column = std::clamp(menu_state.column, 1, 7);
  if (column < 7 && ItemProgram(column, menu_state.item).empty()) menu_state.item = 1;
  DrawMainScreen(state);
  RunMenuLoop(state, menu_state);
}

}  // namespace menu

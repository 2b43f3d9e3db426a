#include "menu/menu_program.h"

#include <algorithm>
#include <array>
#include <vector>

#include "menu/sign_on.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "services/station_settings.h"
#include "startup/chaining.h"
#include "toolkit/boxes.h"
#include "toolkit/grid.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace menu {
namespace {

using toolkit::GridText;

struct MenuList {
  int width;
  int anchor;                                              // GridLeft of the pull-down
  std::vector<std::pair<const char*, const char*>> items;  // text, program
};

const char kTimeClockProgram[] = "QTMZEB";
// The bar and the pull-downs choose with every key the key file names: Enter, Tab,
// the blank, +, -, *, PgUp and PgDn (a list has no cell a key could start a value in).
const char kMenuKeys[] = "1111111111";
const char kTimeClockItem[] = "1  Time Clock     ";
const char kReservedItem[] = "1  -Reserved-     ";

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

void BuildBar() {
  GridText.Reset(2, 8);
  for (int column = 1; column <= 7; ++column) {
    GridText(0, column) = std::string(column == 7 ? 12 : 10, ' ');
    GridText(1, column) = kBarLabels[column];
  }
  toolkit::GridRowFirst = toolkit::GridTopRow = toolkit::GridBottomRow = toolkit::GridRowLast = 1;
  toolkit::GridColFirst = toolkit::GridLeftCol = 1;
  toolkit::GridRightCol = toolkit::GridColLast = 7;
  toolkit::GridSpecBy = 1;
  toolkit::GridLeft = 2;
  toolkit::GridLineRow = 0;
  toolkit::GridSpacing = 1;
  toolkit::GridScroll = false;
  toolkit::GridStyle = 5;
  toolkit::GridKind = -1;
  toolkit::GridAutoPick = false;
}

void BuildList(int column) {
  const MenuList& list = kLists[column];
  int n = static_cast<int>(list.items.size());
  GridText.Reset(n + 1, 2);
  GridText(0, 1) = std::string(list.width, ' ');
  for (int i = 1; i <= n; ++i) GridText(i, 1) = list.items[i - 1].first;
  if (column == 5 && !TimeClockInstalled) GridText(1, 1) = kReservedItem;
  toolkit::GridRowFirst = toolkit::GridTopRow = 1;
  toolkit::GridBottomRow = toolkit::GridRowLast = n;
  toolkit::GridColFirst = toolkit::GridLeftCol = toolkit::GridRightCol = toolkit::GridColLast = 1;
  toolkit::GridSpecBy = 1;
  toolkit::GridSpacing = 1;
  toolkit::GridLeft = list.anchor;
  toolkit::GridLineRow = 2;
  toolkit::GridStyle = 2;
  toolkit::GridKind = 0;
  toolkit::GridScroll = false;
  toolkit::GridAutoPick = true;
  toolkit::GridCol = 1;
  toolkit::GridBarLink = true;
}

// The bar with the current menu's label highlighted, and the area below it cleared
// for the pull-down.
void DrawBar() {
  BuildBar();
  if (MenuColumn() > 7) MenuColumn() = 7;
  if (MenuColumn() < 1) MenuColumn() = 1;
  toolkit::GridCol = MenuColumn();
  if (MenuColumn() < 7) {
    int item = MenuItem();
    MenuItem() = 1;
    toolkit::PrintColor(1, 1, " ", 2);
    toolkit::DrawGrid();
    MenuItem() = item;
  }
  toolkit::ClearBlock(3, 2, 14, 79);
  toolkit::SetBoxChar(196, 2);
  toolkit::SetColor(0);
  toolkit::DrawHDivider(2, 2, 78, 2);
}

// Starts the chosen item's program, or comes back when it is not installed and the
// user has seen the notice.
void StartItem(int column, int item) {
  if (column == 5 && item == 1) {
    startup::StartProgram(kTimeClockProgram, "QTM     E$ZEB   ");
  } else {
    startup::StartProgram(ItemProgram(column, item));
  }
}

void RunList(int column) {
  for (;;) {
    BuildList(column);
    toolkit::KeyTableMask = kMenuKeys;
    toolkit::RunGrid(0);
    if (!toolkit::GridBarLink || MenuItem() == 0) return;
    toolkit::GridBarLink = false;
    if (column == 5 && MenuItem() == 1 && !TimeClockInstalled) continue;
    if (CheckAccess()) {
      startup::WriteChainRequest(MenuColumn(), MenuItem());
      toolkit::ShowNotice("Please Stand By...");
      StartItem(column, MenuItem());
      DrawMainScreen();
    }
    // Refused, or not installed: the main screen has been redrawn without the bar,
    // which goes back over it before the same list opens again.
    DrawBar();
  }
}

void RunExit() {
  toolkit::GridBarLink = true;
  toolkit::GridCol = 7;
  toolkit::GridRow = 1;
  toolkit::KeyTableMask = kMenuKeys;
  toolkit::RunGrid(0);
  if (toolkit::GridRow == 0 || !toolkit::GridBarLink) return;
  std::string chain = startup::ChainRequestFile();
  if (platform::FileSize(chain) > 0) platform::RemoveFile(chain);
  toolkit::ClearBlock(1, 1, 25, 80);
  toolkit::PrintColor(5, 5, " DON'T FORGET... ALWAYS BACK UP YOUR SYSTEM. ", 2);
  toolkit::SetColor(1);
  platform::EndProgram(0);
}

void RunMenuLoop() {
  for (;;) {
    DrawBar();
    if (MenuColumn() == 7) {
      RunExit();
    } else {
      RunList(MenuColumn());
    }
    if (!toolkit::GridBarLink || MenuItem() == 0) MenuItem() = 1;
  }
}

}  // namespace

int& MenuColumn() {
  return toolkit::GridBarItem;
}
int& MenuItem() {
  return toolkit::GridRow;
}

std::string ItemProgram(int column, int item) {
  if (column < 1 || column > 6) return "";
  const MenuList& list = kLists[column];
  if (item < 1 || item > static_cast<int>(list.items.size())) return "";
  return list.items[item - 1].second;
}

void DrawMainScreen() {
  toolkit::ClearBlock(1, 1, 25, 80);
  toolkit::SetBoxStyle(2);
  toolkit::DrawFrame(2, 1, 15, 80, 0);
  toolkit::PrintColor(
      16, 17,
      std::string(kProductName) + ", Version " + services::StationSettings[services::kVersionText],
      0);
  toolkit::ShowNotice("<\x19><\x18>=Move Bar               <\x1b><\x1a>=Next Menu");
  toolkit::ShowStatus("Select Option or Move bar to option and press <Enter>");
}

void RunMenu() {
  startup::BeginProgram({.own_file = "ZEB.Exe", .return_program = "E$ZEB"});
  std::string chain = startup::ChainRequestFile();
  DetectTimeClock();
  services::StationSettings[services::kVersionText] = kVersion;
  toolkit::ClearBlock(1, 1, 25, 80);
  LoadAccessTable();
  MenuColumn() = 1;
  MenuItem() = 1;
  if (platform::FileSize(chain) <= 0 ||
      !startup::ReadChainRequest(MenuColumn(), MenuItem(), startup::kChainRecordShort)) {
    MenuColumn() = 1;
    MenuItem() = 1;
    ShowSignOn();
  }
  // A damaged request may name an item its list does not have: the list opens on
  // its first item rather than on nothing.
  int column = std::clamp(MenuColumn(), 1, 7);
  if (column < 7 && ItemProgram(column, MenuItem()).empty()) MenuItem() = 1;
  DrawMainScreen();
  RunMenuLoop();
}

}  // namespace menu

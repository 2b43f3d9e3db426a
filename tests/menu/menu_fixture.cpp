#include "tests/menu/menu_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "menu/menu_program.h"
#include "platform/clock.h"
#include "startup/startup.h"
#include "startup/store_setup.h"
#include "tests/support/screen_text.h"
#include "toolkit/dos_helpers.h"

namespace menu_testing {

using testing_support::AttrAt;
using testing_support::ScreenAt;

const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);

std::string Times(int n, const std::string& key) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

const std::array<ListShape, 8> kMenu = {{
    {0, "", 0, 0, {}, {}},
    {2,
     "  Daily  ",
     3,
     24,
     {"1  Daily Transactions   ", "2  Review Transactions  ", "3  End-of-Day Reports   "},
     {"E$P11", "E$CTL2", "E$P13"}},
    {13,
     "  File   ",
     14,
     19,
     {"1  Customers       ", "2  Price List      ", "3  Retail Control  ", "4  Messages        ",
      "5  Sales Tax       ", "6  Department Sales"},
     {"E$P21", "E$P22", "E$CTL2", "E$P24", "E$P25", "E$DPT1"}},
    {24,
     " Report  ",
     25,
     24,
     {"1  Customer Sort        ", "2  Customer Inactivity  ", "3  Overdue Tickets      ",
      "4  Location/Ticket      ", "5  Aged Inventory       ", "6  Physical Inventory   "},
     {"E$P31", "E$P32", "E$P33", "E$P34", "E$P35", "E$P36"}},
    {35,
     "   A/R   ",
     36,
     18,
     {"1  Postings       ", "2  Billing Jobs   ", "3  A/R Control    ", "4  Credit Limits  ",
      "5  Payment Terms  "},
     {"E$P41", "E$P42", "E$CTL2", "E$P44", "E$P45"}},
    {46,
     "  Period ",
     47,
     18,
     {"1  -Reserved-     ", "2  End of Week    ", "3  End of Month   ", "4  End of Year    "},
     {"QTMZEB", "E$P52", "E$P53", "E$P54"}},
    {57,
     " Utilities ",
     58,
     20,
     {"1  Station Devices  ", "2  Operators        ", "3  Passwords        ",
      "4  Company Info     ", "5  File Recovery    ", "6  Initialization   "},
     {"E$P61", "E$P61", "E$P61", "E$P64", "E$P65", "E$P66"}},
    {68, "   Exit   ", 0, 0, {}, {}},
}};

std::string ChainRecord(int column, int item) {
  std::string record = " " + std::to_string(column) + "  " + std::to_string(item) + " \r\n";
  record.resize(32, ' ');
  return record;
}

std::string AccessTableBytes(const std::array<std::array<int, 10>, 6>& levels) {
  std::string bytes(128, '\0');
  for (int column = 0; column < 6; ++column) {
    for (int item = 0; item < 10; ++item) {
      auto level = static_cast<uint16_t>(levels[column][item]);
      bytes[20 * column + 2 * item] = static_cast<char>(level & 0xFF);
      bytes[20 * column + 2 * item + 1] = static_cast<char>(level >> 8);
    }
  }
  return bytes;
}

void MenuTest::SetUp() {
  unsetenv("ZEB_STATION");
  startup::StoreOptions options;
  options.demo = true;
  options.stations = 20;
  ASSERT_TRUE(startup::CreateStore(store_.path(), options).ok());
  programs_ = store_.path() + "/programs";
  ASSERT_EQ(mkdir(programs_.c_str(), 0755), 0);
  platform::SetProgramDirectory(programs_);
  for (int column = 1; column <= 6; ++column) {
    for (const char* program : kMenu[column].programs) Install(program);
  }
  Install("E$ZEB");
  std::tm moment = {};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 14;
  moment.tm_hour = 10;
  platform::FixClock(std::mktime(&moment));
}

void MenuTest::TearDown() {
  platform::FixClock(std::nullopt);
  platform::SetProgramDirectory("");
  unsetenv("ZEB_STATION");
}

MenuRun MenuTest::RunOther(const std::function<void()>& main_routine, const std::string& keys) {
  backend_ = &platform::InstallHeadless();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      backend_->TypeExtended(static_cast<unsigned char>(keys[++i]));
    } else {
      backend_->Type(keys.substr(i, 1));
    }
  }
  MenuRun run;
  try {
    run.outcome = platform::RunHeadless(main_routine);
  } catch (const platform::KeysExhausted&) {
    run.waiting = true;
  }
  return run;
}

MenuRun MenuTest::RunMenu(const std::string& keys) {
  return RunOther(
      [] {
        toolkit::ClearCommandTail();
        startup::RunStartup();
        menu::RunMenu();
      },
      keys);
}

void MenuTest::Install(const std::string& program) {
  std::string path = programs_ + "/" + program;
  std::ofstream(path).close();
  chmod(path.c_str(), 0755);
}

void MenuTest::Uninstall(const std::string& program) {
  std::remove((programs_ + "/" + program).c_str());
}

void MenuTest::SetFileTableEntry(int entry, const std::string& line) {
  std::string table = store_.Read("Zb1.Mas");
  size_t start = 0;
  for (int i = 1; i < entry; ++i) start = table.find("\r\n", start) + 2;
  size_t end = table.find("\r\n", start);
  store_.Write("Zb1.Mas", table.replace(start, end - start, line));
}

void MenuTest::WriteSized(const std::string& name, long long size) {
  store_.Write(name, std::string(static_cast<size_t>(size), 'x'));
}

void MenuTest::Remove(const std::string& name) {
  std::remove((store_.path() + "/" + name).c_str());
}

void MenuTest::ExpectListOpen(int column, int item) {
  for (int c = 1; c <= 7; ++c) {
    const ListShape& bar = kMenu[c];
    EXPECT_EQ(ScreenAt(1, bar.bar_col, std::string(bar.label).size()), bar.label);
    EXPECT_EQ(AttrAt(1, bar.bar_col + 1), c == column ? 0x0F : 0x70)
        << "bar label " << c << " with list " << column << " open";
  }
  if (column == 7) {
    for (int row = 3; row <= 14; ++row) {
      EXPECT_EQ(ScreenAt(row, 2, 78), std::string(78, ' ')) << "row " << row;
    }
    return;
  }
  const ListShape& list = kMenu[column];
  int n = static_cast<int>(list.items.size());
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(ScreenAt(2 + i, list.anchor, list.width), list.items[i - 1]);
    EXPECT_EQ(AttrAt(2 + i, list.anchor), i == item ? 0x70 : 0x0F)
        << "list " << column << " item " << i << " with item " << item << " current";
  }
  // The frame closes one row below the last item, one column either side.
  EXPECT_EQ(ScreenAt(n + 3, list.anchor - 1, 1), "\xd3") << "list " << column;
  EXPECT_EQ(ScreenAt(n + 3, list.anchor + list.width, 1), "\xbd") << "list " << column;
}

bool MenuTest::SignOnShown() {
  return ScreenAt(4, 20, 26) == "Dry Cleaning Store Manager" &&
         ScreenAt(5, 20, 22) == "         Version 6.00c" &&
         ScreenAt(23, 3, 27) == " Press <Enter> to Continue ";
}

bool MenuTest::StatusIs(const std::string& text) {
  return ScreenAt(25, 1, text.size()) == text;
}

bool MenuTest::OnScreen(const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (ScreenAt(row, 1, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace menu_testing

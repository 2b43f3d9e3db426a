/*
 * Prepares a store in which the menu's items can start their programs, runs the menu on
 * typed-ahead keys and compares the screen with a table of the pull-downs. That table drives both
 * the installed programs and the expected texts, so a change to the menu has to be made in it as
 * well. The screen checks look at what the latest run left behind and therefore need a run before
 * them. File contents are built here without the menu's code, so tests can use them as input and
 * as expected output.
 */
#include "tests/menu/menu_fixture.h"

#include "menu/menu_program.h"
#include "tests/support/screen_text.h"

namespace menu_testing {

using testing_support::AttrAt;
using testing_support::ScreenAt;

// The index is the column number. Items and programs must keep the same order and length, because
// tests look up programs[item - 1], and width must equal the length of each item text, blanks
// included.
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
  // Column 2, item 3 gives " 2  3 \r\n", 8 bytes, followed by 24 blanks.
  std::string record = " " + std::to_string(column) + "  " + std::to_string(item) + " \r\n";
  record.resize(32, ' ');
  return record;
}

std::string AccessTableBytes(const std::array<std::array<int, 10>, 6>& levels) {
  // Written out here by hand, not through the menu's own offset routine, so that a
  // wrong offset there shows.
  std::string bytes(128, '\0');
  for (int column = 0; column < 6; ++column) {
    for (int item = 0; item < 10; ++item) {
      auto level = static_cast<uint16_t>(levels[column][item]);
      // Two bytes a level, low byte first, 20 bytes a column: levels[5][4] goes to bytes 108 and
      // 109. The last level ends at byte 119 and the rest stays zero.
      bytes[20 * column + 2 * item] = static_cast<char>(level & 0xFF);
      bytes[20 * column + 2 * item + 1] = static_cast<char>(level >> 8);
    }
  }
  return bytes;
}

void MenuTest::SetUp() {
  ProgramTest::SetUp();
  for (int column = 1; column <= 6; ++column) {
    for (const char* program : kMenu[column].programs) Install(program);
  }
  // The menu itself is in no pull-down, but programs such as the control settings start it when
  // they end.
  Install("E$ZEB");
}

MenuRun MenuTest::RunMenu(const std::string& keys) {
  return RunProgram(menu::RunMenu, keys);
}

void MenuTest::ExpectListOpen(int column, int item) {
  for (int c = 1; c <= 7; ++c) {
    const ListShape& bar = kMenu[c];
    EXPECT_EQ(ScreenAt(1, bar.bar_col, std::string(bar.label).size()), bar.label);
    // The bar is coloured the opposite way to the lists: the open label has 0x0F among 0x70, the
    // current item 0x70 among 0x0F.
    EXPECT_EQ(AttrAt(1, bar.bar_col + 1), c == column ? 0x0F : 0x70)
        << "bar label " << c << " with list " << column << " open";
  }
  if (column == 7) {
    for (int row = 3; row <= 14; ++row) {
      EXPECT_EQ(ScreenAt(row, 2, 78), std::string(78, ' ')) << "row " << row;
    }
    // Exit has no items, so the list checks below would look for a frame that is not there.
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
  // For Daily, with three items, the corners are on row 6 in columns 2 and 27; a list with an item
  // too many would fail here.
  EXPECT_EQ(ScreenAt(n + 3, list.anchor + list.width, 1), "\xbd") << "list " << column;
}

bool MenuTest::SignOnShown() {
  // Only these three rows are compared, so true does not rule out a message elsewhere on the
  // screen.
  return ScreenAt(4, 20, 26) == "Dry Cleaning Store Manager" &&
         ScreenAt(5, 20, 22) == "         Version 6.00c" &&
         ScreenAt(23, 3, 27) == " Press <Enter> to Continue ";
}

}  // namespace menu_testing

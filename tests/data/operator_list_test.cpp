/*
 * Checks the operator list as a text file of forty lines, each with a quoted name and a number,
 * and the search for an operator by number. Lists are written and read whole. A failed read keeps
 * the caller's list, and a refused write creates no file.
 */
#include "data/operator_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_store.h"

namespace {

using data::OperatorList;

TEST(OperatorList, FortyPairsOneALine) {
  testing_support::TempStore store;
  OperatorList list;
  list.entries[0] = {"Maria", 1};
  list.entries[1] = {"Ann, Jr.", 12};
  ASSERT_TRUE(data::WriteOperatorList("C:ZbOper.Lst", list).ok());
  // The quotes keep the comma in "Ann, Jr." inside the name. Unused entries are written too, so
  // the position in the list survives.
  std::string want = "\"Maria\",1\r\n\"Ann, Jr.\",12\r\n";
  for (int i = 2; i < 40; ++i) want += "\"\",0\r\n";
  EXPECT_EQ(store.Read("ZbOper.Lst"), want);

  OperatorList read;
  ASSERT_TRUE(data::ReadOperatorList("C:ZbOper.Lst", &read).ok());
  EXPECT_EQ(read, list);
}

TEST(OperatorList, FindsTheFirstEntryOfANumberNeverOperatorZero) {
  OperatorList list;
  // Entries 3 and 9 share number 7 and the lower index wins; entry 39 shows that the search
  // reaches the last one.
  list.entries[3] = {"Bob", 7};
  list.entries[9] = {"Bobby", 7};
  list.entries[39] = {"Last", -2};
  ASSERT_NE(list.Find(7), nullptr);
  EXPECT_EQ(list.Find(7)->name, "Bob");
  EXPECT_EQ(list.Find(-2)->name, "Last");
  EXPECT_EQ(list.Find(0), nullptr);  // the unused entries have number 0
  EXPECT_EQ(list.Find(8), nullptr);
}

TEST(OperatorList, ShortFileLeavesTheRestUnusedBadNumbersAreNamed) {
  testing_support::TempStore store;
  // Quotes around the name and blanks before the number are optional when reading. "Tom" has no
  // number, so its entry stays unused.
  store.Write("ZbOper.Lst", "Maria,1\r\n\"Lee\",  2\r\nTom");
  OperatorList read;
  ASSERT_TRUE(data::ReadOperatorList("ZbOper.Lst", &read).ok());
  EXPECT_EQ(read.entries[0], (data::OperatorEntry{"Maria", 1}));
  EXPECT_EQ(read.entries[1], (data::OperatorEntry{"Lee", 2}));
  EXPECT_EQ(read.entries[2], data::OperatorEntry{});

  struct Case {
    const char* text;
    const char* message;
  };
  // Without quotes the name ends at the first comma, which makes "Smith" the number of entry 2.
  // 40000 is refused as too large for a signed 16-bit number, whose highest value is 32767.
  for (Case c : {Case{"Maria,1\r\nAnn,Smith,3\r\n",
                      "File ZbOper.Lst: the number of operator entry 2 is not a whole number: "
                      "Smith"},
                 Case{"Maria,40000\r\n",
                      "File ZbOper.Lst: the number of operator entry 1 is not a whole number: "
                      "40000"},
                 Case{"Maria,1.5\r\n",
                      "File ZbOper.Lst: the number of operator entry 1 is not a whole number: "
                      "1.5"}}) {
    store.Write("ZbOper.Lst", c.text);
    OperatorList unchanged;
    unchanged.entries[0] = {"Kept", 5};
    platform::Status status = data::ReadOperatorList("ZbOper.Lst", &unchanged);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(unchanged.entries[0].name, "Kept");
  }
  EXPECT_FALSE(data::ReadOperatorList("NoSuch.Lst", &read).ok());
}

TEST(OperatorList, NameWithAQuoteIsRefusedAndNothingWritten) {
  testing_support::TempStore store;
  OperatorList list;
  // A quote inside the name would end the quoted text early when the line is read back.
  list.entries[5] = {"Say \"Hi\"", 3};
  EXPECT_FALSE(data::WriteOperatorList("ZbOper.Lst", list).ok());
  EXPECT_FALSE(store.Exists("ZbOper.Lst"));
}

}  // namespace

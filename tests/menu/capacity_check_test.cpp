// The file capacity check of the sign-on screen: nearly full and full data files,
// master files missing from their drive, and the entries that are never measured.
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/screen_text.h"

namespace menu_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

// Checks what the sign-on screen reports about the data files before the menu opens. A test sets
// lines of the file table, gives files a chosen size or removes them, then runs the menu and reads
// messages, attributes and bells. The capacity is the record count times the record length of the
// table line; the index and map files add to the used size when the line ends in 1. Each RunMenu
// starts over with a new bell count, so reaching the screen behind a message means typing its Esc
// in that run.
const char kCustomerEntry[] = "\"Customer Master\",C,C,1000,248,ZbCust.Mas,1";  // 248 000 bytes
const char kRemedy[] = "SOLUTION: Delete Customers Within Your Customer Maintenance";
const char kGuide[] = "        : See Your System Guide ";

class CapacityTest : public MenuTest {
 protected:
  void SetUp() override {
    // The base class has to come first: the next call changes the file table of the store it sets
    // up.
    MenuTest::SetUp();
    SetFileTableEntry(1, kCustomerEntry);
  }

  // The customer master, its index and map file together hold total bytes.
  void SetCustomerTotal(long long total) {
    long long index = platform::FileSize("ZbCust.IDX") + platform::FileSize("ZbCust.MAP");
    // Index files of no size would make the indexed and the plain entry measure the same. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GT(index, 0);
    WriteSized("ZbCust.Mas", total - index);
  }

  // Waiting at the sign-on screen's Enter box with nothing reported.
  void ExpectNothingReported() {
    EXPECT_TRUE(SignOnShown());
    // A missing file puts its remedy on row 12 and a capacity problem uses rows 20 and 21, so this
    // range catches both kinds of report.
    for (int row = 12; row <= 21; ++row) EXPECT_EQ(ScreenRow(row), "") << "row " << row;
    EXPECT_EQ(backend_->bells(), 0);
  }
};

TEST_F(CapacityTest, CustomerMasterAgainstItsCapacity) {
  struct Case {
    // Against 248000 bytes, 230640 is exactly 93 %, the first total reported, and one byte less is
    // silent. 231880 gives 93.5 and 232500 gives 93.75; from 248000 on the text no longer shows a
    // percentage.
    long long total;
    const char* problem;  // nullptr: nothing shown
    int col;
  };
  const Case cases[] = {
      {230639, nullptr, 0},
      {230640, " PROBLEM: Customer Master IS  93% FULL", 2},
      {231880, " PROBLEM: Customer Master IS  93.5% FULL", 2},
      {232500, " PROBLEM: Customer Master IS  93.75% FULL", 2},
      {245520, " PROBLEM: Customer Master IS  99% FULL", 2},
      {248000, " PROBLEM: Customer Master IS COMPLETELY FULL ", 1},
      {300000, " PROBLEM: Customer Master IS COMPLETELY FULL ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    SetCustomerTotal(c.total);
    EXPECT_TRUE(RunMenu("").waiting);
    if (c.problem == nullptr) {
      ExpectNothingReported();
      continue;
    }
    std::string problem = c.problem;
    // Compares by length because the full message ends in a blank, which ScreenRow would drop. For
    // column 2 one more blank is expected in front of the text.
    EXPECT_EQ(ScreenAt(20, 1, c.col - 1 + problem.size()), std::string(c.col - 1, ' ') + problem);
    EXPECT_EQ(AttrAt(20, c.col), 0x8A);
    EXPECT_EQ(ScreenRow(21), kRemedy);
    EXPECT_EQ(ScreenAt(22, 1, 32), kGuide);
    EXPECT_EQ(AttrAt(21, 1), 0x0F);
    EXPECT_EQ(backend_->bells(), 1);
    bool full = c.col == 1;
    if (!full) {
      EXPECT_TRUE(StatusIs("Press  <Exit> "));
    }
    // The message waits for Esc, clears its rows and the sign-on goes on.
    EXPECT_TRUE(RunMenu("\x1b").waiting);
    EXPECT_TRUE(SignOnShown());
    for (int row = 16; row <= 21; ++row) EXPECT_EQ(ScreenRow(row), "") << "row " << row;
    EXPECT_TRUE(RunMenu("\x1b\r").waiting);
    ExpectListOpen(1, 1);
  }
}

TEST_F(CapacityTest, IndexAndMapFilesCountOnlyForAnIndexedEntry) {
  // The data file alone stays below 93 %; with its index files it reaches it.
  SetCustomerTotal(230640);
  // The same files with the last field at 0: now the data file counts alone, and it is smaller
  // than 230640 by the size of the index and map files.
  SetFileTableEntry(1, "\"Customer Master\",C,C,1000,248,ZbCust.Mas,0");
  EXPECT_TRUE(RunMenu("").waiting);
  ExpectNothingReported();
}

TEST_F(CapacityTest, MissingMasterFileIsReported) {
  struct Case {
    const char* what;
    const char* removed;
    // A missing index or map file is reported only beside an empty master; one that holds records
    // passes without a message.
    bool empty_data;    // the data file is there but empty
    const char* entry;  // file table line of entry 1
    bool reported;
  };
  const Case cases[] = {
      {"master file missing", "ZbCust.Mas", false, kCustomerEntry, true},
      {"map file missing beside an empty master", "ZbCust.MAP", true, kCustomerEntry, true},
      {"index file missing beside an empty master", "ZbCust.IDX", true, kCustomerEntry, true},
      {"map file missing beside a master that holds records", "ZbCust.MAP", false, kCustomerEntry,
       false},
      {"map file missing, entry without an index", "ZbCust.MAP", true,
       "\"Customer Master\",C,C,1000,248,ZbCust.Mas,0", false},
      {"master missing, entry without fixed records", "ZbCust.Mas", false,
       "\"Customer Master\",C,C,1000,0,ZbCust.Mas,1", false},
      {"a data file that is no master", "ZbCust.Mas", false,
       "\"Customer Master\",C,C,1000,248,ZbCust.Dat,1", false},
  };
  const std::string index = store_.Read("ZbCust.IDX");
  const std::string map = store_.Read("ZbCust.MAP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have removed either file, so both are put back, and the removal comes
    // after all the writing.
    store_.Write("ZbCust.IDX", index);
    store_.Write("ZbCust.MAP", map);
    SetFileTableEntry(1, c.entry);
    // 1000 bytes stand for a master with records, yet stay far below 93 % of 248000, so that no
    // capacity message mixes in.
    WriteSized("ZbCust.Mas", c.empty_data ? 0 : 1000);
    Remove(c.removed);
    EXPECT_TRUE(RunMenu("").waiting);
    if (!c.reported) {
      ExpectNothingReported();
      continue;
    }
    EXPECT_EQ(ScreenRow(10), " PROBLEM: Customer Master NOT ON DRIVE C:");
    EXPECT_EQ(ScreenRow(12), "SOLUTION: See Your System Guide On Initializing or Restoring Backup");
    // After Esc the sign-on goes on; the message stays above the Enter box.
    EXPECT_TRUE(RunMenu("\x1b").waiting);
    EXPECT_EQ(ScreenAt(23, 3, 27), " Press <Enter> to Continue ");
  }
}

// The sizes would be reported for a measured entry: 5000 bytes against 10 times 128, or 1280, for
// entry 13, and 64 against 64 for entry 20.
TEST_F(CapacityTest, EntriesElevenToTwentyAreNeverMeasured) {
  SetFileTableEntry(13, "\"Department File\",C,C,10,128,ZbDept.Dat,0");
  WriteSized("ZbDept.Dat", 5000);
  SetFileTableEntry(14, "\"Billing Cycles\",C,C,100,64,ZbCycl.Mas,0");
  Remove("ZbCycl.Dat");
  SetFileTableEntry(20, "\"Accrual Totals\",C,C,1,64,ZbAcct.Dat,0");
  WriteSized("ZbAcct.Dat", 64);
  EXPECT_TRUE(RunMenu("").waiting);
  ExpectNothingReported();
}

TEST_F(CapacityTest, EachProblemWaitsInTurn) {
  SetCustomerTotal(248000);
  // Entry 10 is the last one before the range that is not measured. Its capacity is 10 times 64,
  // or 640 bytes, of which 600 are used.
  SetFileTableEntry(10, "\"Cash Control\",C,C,10,64,ZbCash.Dat,0");
  WriteSized("ZbCash.Dat", 600);  // 93.75 %
  EXPECT_TRUE(RunMenu("").waiting);
  EXPECT_EQ(ScreenAt(20, 1, 46), " PROBLEM: Customer Master IS COMPLETELY FULL  ");
  EXPECT_TRUE(RunMenu("\x1b").waiting);
  EXPECT_EQ(ScreenRow(20), "  PROBLEM: Cash Control IS  93.75% FULL");
  EXPECT_EQ(ScreenRow(21), "SOLUTION: Print Your Cash Control Report");
  // The second run shows both problems, one after the other, and rings once for each.
  EXPECT_EQ(backend_->bells(), 2);
}

}  // namespace
}  // namespace menu_testing

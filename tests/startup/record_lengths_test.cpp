/*
 * Runs the record length check against the file table of a demo store and compares what it
 * reports. The table is loaded from the store once for each test and then changed in memory only,
 * so a case can shorten one entry without touching the store's own file. Check runs the code as a
 * headless program, which turns a refusal into a status and a message, while RecordLengthProblem
 * is asked directly, one entry at a time.
 */
#include "startup/record_lengths.h"

#include <gtest/gtest.h>

#include <string>

#include "data/store_format.h"
#include "platform/program/program.h"
#include "platform/terminal/headless.h"
#include "startup/file_table.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_store.h"
#include "tools/setup/store_setup.h"

namespace {

class RecordLengthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::setup::StoreOptions options;
    options.demo = true;
    ASSERT_TRUE(tools::setup::CreateStore(store_.path(), options).ok());
    startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/false, table_);
  }

  platform::ProgramOutcome Check(std::span<const int> entries) {
    return platform::RunHeadless([&] { startup::CheckRecordLengths(table_, entries); });
  }

  testing_support::TempStore store_;
  platform::HeadlessDisplay display_;
  startup::FileTableContents table_;
};

TEST_F(RecordLengthsTest, ANewStoreHoldsTheRecordsOfEveryProgram) {
  // The arrays are turned into spans by hand because the braced list needs one element type,
  // whatever the length of each array.
  for (std::span<const int> files : {std::span<const int>(startup::kAccountSummaryRecordFiles),
                                     std::span<const int>(startup::kTransactionReviewRecordFiles),
                                     std::span<const int>(startup::kDepartmentSalesRecordFiles)}) {
    platform::ProgramOutcome outcome = Check(files);
    EXPECT_EQ(outcome.status, 0) << outcome.message;
  }
  // Entries count from 1. This pass goes by the table and not by a program's list, and an empty
  // text means the length will do.
  for (int entry = 1; entry <= startup::kFileCount; ++entry) {
    EXPECT_EQ(startup::RecordLengthProblem(table_, entry), "") << entry;
  }
}

TEST_F(RecordLengthsTest, AStoreWithRecordsTooShortIsRefusedNamingTheFile) {
  // A span only points at its elements, so this array has to outlive the cases that use it.
  const int kPickUpOnly[] = {startup::kPickUpFile};
  struct Case {
    int entry;
    const char* length;
    std::span<const int> checked_by;
    const char* message;  // empty: accepted
  };
  // Lengths 247 and 248 mark the limit for a customer record: a length equal to the record passes,
  // one byte less is refused. An empty length is reported as 0.
  const Case cases[] = {
      {startup::kCustomerFile, "247", startup::kAccountSummaryRecordFiles,
       "File ZbCust.Mas: its record length 247 (entry 1 of Zb1.Mas) is shorter than the 248 "
       "bytes of a customer record"},
      {startup::kCustomerFile, "248", startup::kAccountSummaryRecordFiles, ""},
      {startup::kArTransactionFile, "64", startup::kAccountSummaryRecordFiles,
       "File ZbArtr.Dat: its record length 64 (entry 8 of Zb1.Mas) is shorter than the 70 "
       "bytes of an A/R transaction"},
      {startup::kDepartmentFile, "128", startup::kTransactionReviewRecordFiles,
       "File ZbDept.Dat: its record length 128 (entry 13 of Zb1.Mas) is shorter than the 144 "
       "bytes of a department record"},
      {startup::kAccrualTotalsFile, "64", startup::kDepartmentSalesRecordFiles,
       "File ZbAcct.Dat: its record length 64 (entry 20 of Zb1.Mas) is shorter than the 96 "
       "bytes of a totals record"},
      {startup::kCreditLimitFile, "", startup::kAccountSummaryRecordFiles,
       "File ZbCred.Dat: its record length 0 (entry 15 of Zb1.Mas) is shorter than the 34 "
       "bytes of a credit limit record"},
      // Only the files a program uses are its concern, and only records of the suite.
      {startup::kCashTotalsFile, "64", startup::kAccountSummaryRecordFiles, ""},
      {startup::kPickUpFile, "1", std::span<const int>(kPickUpOnly), ""},
  };
  for (const Case& c : cases) {
    // All cases share one table, so the old length goes back before the next case. A short A/R
    // transaction length left in place could be reported in the credit limit case, which checks
    // the same list.
    std::string kept = table_[startup::kRecordLengthItem][c.entry];
    table_[startup::kRecordLengthItem][c.entry] = c.length;
    // A fresh screen, so that the rows read below hold this case's message and not an earlier one.
    platform::InstallHeadless();
    platform::ProgramOutcome outcome = Check(c.checked_by);
    table_[startup::kRecordLengthItem][c.entry] = kept;
    EXPECT_EQ(outcome.message, c.message) << c.entry;
    EXPECT_EQ(outcome.status, *c.message ? 1 : 0) << c.entry;
    if (*c.message) {
      // Broken at blanks into the lines from row 10, column 10.
      EXPECT_EQ(testing_support::ScreenLines(10, 24, 10), c.message);
    }
  }
}

}  // namespace

// The review of today's transactions on the demo store: the type menu, pages
// through the listing, the messages at its end, the lock it holds, and the record
// lengths it needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/controls/controls_fixture.h"
#include "tests/support/screen_text.h"

namespace controls_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

// Listing lines are written from column 7, 65 wide; the operator stands in columns
// 50-53.
std::string ListingRow(int row) {
  // The slice runs from column 7 to column 71, and its padding blanks count: expected rows must be
  // 65 characters long, leading and trailing blanks included.
  return ScreenAt(row, 7, 65);
}
std::string OperatorAt(int row) {
  // Column 50 is offset 43 of a listing row, where MARY stands in the first drop-in.
  return ScreenAt(row, 50, 4);
}
constexpr int kConsoleReverse = 0x78;  // the station's reverse text is bold and reverse

using ReviewTest = ControlsTest;

TEST_F(ReviewTest, TypeMenuAndEsc) {
  ASSERT_TRUE(RunControls(1, 2, "").waiting);
  EXPECT_EQ(ScreenAt(4, 29, 21), "Today's Transactions ");
  // Options stand two rows apart, so option n is on row 6 + 2 * (n - 1): option 1 on row 6, option
  // 7 on row 18.
  EXPECT_EQ(ScreenAt(6, 29, 21), "1   Drop-Ins         ");
  EXPECT_EQ(ScreenAt(18, 29, 21), "7   Charges          ");
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
  EXPECT_TRUE(RunControls(1, 2, kEsc).Started("E$ZEB"));
}

TEST_F(ReviewTest, ADepartmentFileCutShortIsSaidBeforeTheMenu) {
  // Keeps 5 * 256 = 1280 bytes, five whole records, so record 6 is the first one missing and no
  // record is cut in the middle.
  store_.Write("ZbDept.Dat", store_.Read("ZbDept.Dat").substr(0, 5 * 256));
  ASSERT_TRUE(RunControls(1, 2, "").waiting);
  const std::string message = testing_support::ScreenLines(23, 25, 1);
  EXPECT_NE(message.find("Record 6 of ZbDept.Dat is missing: the file ends after record 5"),
            std::string::npos)
      << message;
  // Esc only puts the notice away. The run is still waiting, now at the type menu, so a short
  // department file does not end the program.
  ASSERT_TRUE(RunControls(1, 2, kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
}

TEST_F(ReviewTest, ATransactionTheIndexNamesAndTheFileNoLongerHoldsIsSaid) {
  // Only the data file is emptied. The index still names transactions, so choosing a type leads to
  // a record that cannot be read. The expected text leaves out the record number, which depends on
  // the entry read first.
  store_.Write("ZbTran.Dat", "");
  ASSERT_TRUE(RunControls(1, 2, "1").waiting);
  const std::string message = testing_support::ScreenLines(22, 25, 1);
  EXPECT_NE(message.find(" of ZbTran.Dat is missing: the file ends after record 0"),
            std::string::npos)
      << message;
}

TEST_F(ReviewTest, DropInsPageThroughWithPlusRunningTotalsGoOn) {
  // Every run starts the program afresh and replays its keys, so the longer key strings below walk
  // through the earlier pages again.
  ASSERT_TRUE(RunControls(1, 2, "1").waiting);
  EXPECT_EQ(ScreenAt(3, 30, 20), "      DROP INS      ");
  EXPECT_EQ(AttrAt(3, 30), 0x70);
  EXPECT_EQ(ScreenAt(4, 7, 65),
            " Name        Department     Ticket  Loctn  Oper   Pcs      Total ");
  EXPECT_EQ(ListingRow(5), " Garcia      Dry Cleaning     3951     IN  MARY     2      14.79 ");
  // Five of the first department, then its totals in reverse on row 10.
  EXPECT_EQ(ListingRow(10), "                            Department Totals      19     168.55 ");
  EXPECT_EQ(AttrAt(10, 40), kConsoleReverse);
  // Operator 0 and an operator the list does not have show blanks.
  EXPECT_EQ(OperatorAt(11), "    ");
  EXPECT_EQ(OperatorAt(16), "    ");
  EXPECT_EQ(OperatorAt(17), "    ");
  EXPECT_EQ(ListingRow(18), std::string(65, ' ')) << "the department goes on: no totals yet";
  // Totals so far, not of the whole listing: 19 pieces and 168.55 from the first department, plus
  // 31 pieces and 107.47 from the seven rows 11 to 17 of the next.
  EXPECT_EQ(ListingRow(20), "                           Transaction Totals      50     276.02 ");
  EXPECT_TRUE(StatusIs("Press <+> For More...."));
  EXPECT_EQ(ScreenAt(22, 37, 7), " <Esc> ");

  // The next page starts the department totals again; the listing's go on.
  ASSERT_TRUE(RunControls(1, 2, "1+").waiting);
  EXPECT_EQ(ListingRow(5).substr(0, 8), " Baker  ");
  // Covers just rows 5 and 6 of this page, although the department began on the page before.
  EXPECT_EQ(ListingRow(7), "                            Department Totals       4      12.93 ");
  // Carried over from page one: 50 + 29 = 79 pieces, and 276.02 + 884.07 = 1160.09.
  EXPECT_EQ(ListingRow(20), "                           Transaction Totals      79    1160.09 ");

  ASSERT_TRUE(RunControls(1, 2, "1++").waiting);
  EXPECT_TRUE(StatusIs("No More Drop Ins...Press <Enter>"));
  EXPECT_EQ(ScreenAt(25, 45, 1), "_");
  ASSERT_TRUE(RunControls(1, 2, "1++\r").waiting);
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
  EXPECT_TRUE(RunControls(1, 2, "1++\r" + kEsc).Started("E$ZEB"));
  // The first Esc goes from the listing to the type menu, and the second leaves the menu for
  // E$ZEB.
  EXPECT_TRUE(RunControls(1, 2, "1" + kEsc + kEsc).Started("E$ZEB")) << "Esc leaves a listing";
}

TEST_F(ReviewTest, ThirteenCompletesOfOneDepartmentFillOnePage) {
  ASSERT_TRUE(RunControls(1, 2, "2").waiting);
  EXPECT_EQ(ScreenAt(3, 30, 21), "      COMPLETES      ");
  // Thirteen rows, 5 to 17, are a full page. With nothing left to list, the department totals
  // still fit on row 18 and no empty second page follows.
  for (int row = 5; row <= 17; ++row) EXPECT_EQ(ScreenAt(row, 20, 11), "Wash & Fold") << row;
  EXPECT_EQ(ScreenAt(18, 35, 17), "Department Totals");
  EXPECT_EQ(ScreenAt(20, 34, 18), "Transaction Totals");
  EXPECT_EQ(ScreenAt(18, 53, 13), ScreenAt(20, 53, 13)) << "one department: the same totals";
  EXPECT_TRUE(StatusIs("No More Completes...Press <Enter>"));
}

TEST_F(ReviewTest, ChargesAreTypeEightAndVoidsAreNotFound) {
  ASSERT_TRUE(RunControls(1, 2, "7").waiting);
  EXPECT_EQ(ScreenAt(3, 30, 19), "      CHARGES      ");
  EXPECT_EQ(ScreenAt(7, 35, 17), "Department Totals");  // two of department 0
  EXPECT_TRUE(StatusIs("No More Charges...Press <Enter>"));

  // A type without transactions opens no listing: the bell rings once and a notice waits for Esc,
  // which leads back to the type menu.
  ProgramRun run = RunControls(1, 2, "5");
  ASSERT_TRUE(run.waiting);
  EXPECT_EQ(backend_->bells(), 1);
  EXPECT_EQ(ScreenAt(22, 30, 20), " * No Voids Found * ");
  EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
  ASSERT_TRUE(RunControls(1, 2, "5" + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
  EXPECT_EQ(ScreenAt(4, 29, 21), "Today's Transactions ");
}

TEST_F(ReviewTest, ListingHoldsTheTransactionLockUntilItsLastPageOrEsc) {
  OnNetwork();
  ASSERT_TRUE(RunControls(1, 2, "1").waiting);
  // Record 0 of the department file is the lock that stands for the transactions. Drop-ins have
  // further pages, so the run stops here with the lock still held.
  EXPECT_TRUE(RefusedToOtherStation("C:ZbDept.Dat", 0));
  ASSERT_TRUE(RunControls(1, 2, "1" + kEsc).waiting);
  EXPECT_FALSE(RefusedToOtherStation("C:ZbDept.Dat", 0));
  // The last page waits for Enter with the lock already given back.
  ASSERT_TRUE(RunControls(1, 2, "2").waiting);
  EXPECT_TRUE(StatusIs("No More Completes...Press <Enter>"));
  EXPECT_FALSE(RefusedToOtherStation("C:ZbDept.Dat", 0));
}

TEST_F(ReviewTest, ATransactionLockThatCannotBeAskedForIsNamedAndEndsTheChoice) {
  OnNetwork();
  // The lock directory has to go first, because a plain file cannot be written under its name.
  // With that file in its place, no lock file can be created below it.
  std::filesystem::remove_all(store_.path() + "/.locks");
  store_.Write(".locks", "");  // no lock can be made: not another station's
  ASSERT_TRUE(RunControls(1, 2, "1").waiting);
  EXPECT_TRUE(OnScreen("Cannot lock ZbDept.Dat: the lock file"));
  // A lock that cannot be made must not be reported as one held elsewhere, or the operator would
  // wait for a station that holds nothing.
  EXPECT_FALSE(OnScreen("Transactions Locked By Another Station"));
  EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
  ASSERT_TRUE(RunControls(1, 2, "1" + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
  EXPECT_EQ(ScreenAt(4, 29, 21), "Today's Transactions ");
  EXPECT_TRUE(RunControls(1, 2, "1" + kEsc + kEsc).Started("E$ZEB"));
}

TEST_F(ReviewTest, ADamagedTransactionIsNamedWithinTheScreenAndEndsTheListing) {
  // Every record's first text says it runs 65535 bytes, past the end of the record.
  std::string bytes = store_.Read("ZbTran.Dat");
  // Steps from record to record, 256 bytes each, and overwrites the two-byte length at its start.
  // Both bytes are FF, so the length is 65535 in either byte order. With all records changed, it
  // does not matter which one the index names first.
  for (size_t at = 0; at < bytes.size(); at += 256) bytes.replace(at, 2, "\xFF\xFF");
  store_.Write("ZbTran.Dat", bytes);
  ASSERT_TRUE(RunControls(1, 2, "1").waiting);
  std::string notice = NoticeText();
  // rfind with position 0 tests for a prefix; the record number after it is left open.
  EXPECT_EQ(notice.rfind("File ZbTran.Dat, record ", 0), 0u) << notice;
  EXPECT_NE(notice.find(": The record is damaged: item 1 (text of 65535 bytes at byte 3) runs past "
                        "the end of the 256-byte record."),
            std::string::npos)
      << notice;
  for (int row = 22; row <= 24; ++row) {
    // An empty row passes, since a shorter notice need not fill all three rows.
    std::string text = ScreenRow(row);
    EXPECT_TRUE(text.empty() || text.back() != ' ') << "centred, whole words: " << text;
  }
  EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
  ASSERT_TRUE(RunControls(1, 2, "1" + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Transaction Type"));
}

TEST_F(ReviewTest, TransactionRecordsTooShortRefuseOnlyTheReview) {
  // Shortens the record length in the file table to 32 and leaves the data file as it is, so the
  // refusal comes from the table entry.
  SetFileTableEntry(4, "\"Daily Transactions\",C,C,20000,32,ZbTran.Dat,1");
  ProgramRun run = RunControls(1, 2, "");
  // The program ends with status 1 and a message before any menu is shown, instead of waiting at a
  // notice.
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.outcome.message.rfind("File ZbTran.Dat: its record length 32", 0), 0u)
      << run.outcome.message;
  // With the same table entry still in place the station controls open, so the length is required
  // for the review and not at every start of the program.
  EXPECT_TRUE(RunControls(2, 3, "").waiting);
  EXPECT_TRUE(StatusIs("Select Station"));
}

}  // namespace
}  // namespace controls_testing

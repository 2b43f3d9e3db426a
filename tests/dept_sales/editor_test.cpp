// E$DPT1 run headless on the demo store: which values each form changes, the save
// question and the keys that save without it, values shown and kept, records and
// files that do not exist yet, the category form's heading, start and return.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/record_save.h"
#include "data/sales_totals.h"
#include "dept_sales/dept_sales.h"
#include "platform/files/files.h"
#include "tests/dept_sales/dept_sales_fixture.h"
#include "tests/support/crash_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_text.h"

namespace dept_sales_testing {
namespace {

using base::BcdReal;
using data::TotalsRecord;
using dept_sales::SalesBasis;
using dept_sales::TotalsKind;
using testing_support::ScreenAt;

// The notice band and the two rows below it, read as one text.
std::string NoticeText() {
  return testing_support::ScreenLines(22, 24, 1);
}

// Types a value into every cell of a form, column by column: row r of column c gets
// 100 x c + r.
std::string EveryCellKeys() {
  std::string keys;
  for (int column = 1; column <= 4; ++column) {
    for (int row = 1; row <= 10; ++row) keys += std::to_string(100 * column + row) + kEnter;
    // Nine Ups lead from row 10 back to row 1 and Right goes one column on, so the next value
    // lands at the top of the next column.
    keys += Times(9, kUp) + kRight;
  }
  return keys;
}

// The expected records are the ones read before the run with just the form's forty values
// replaced. Comparing all 100 records then catches a value written to a wrong record or a wrong
// place as well as one not written.
TEST_F(DeptSalesTest, EachFormChangesOnlyItsValuesOfItsRecords) {
  struct Case {
    const char* form;
    SalesBasis basis;
    std::string keys;
    // Category forms step by 1, so department 10 covers records 91 to 100. Ticket counts step by
    // 10: one record for each department, 1, 11, 21 up to 91.
    int first_record, record_step;  // the record of form row 1, and of each next row
    int first_value;                // 1, 5 or 9: the value of column 1
  };
  const Case cases[] = {
      {"department 10 through 0", SalesBasis::kCash,
       CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "0"), 91, 1, 1},
      {"cash pieces of department 2", SalesBasis::kCash,
       CategoryFormKeys(SalesBasis::kCash, TotalsKind::kPieces, "2"), 11, 1, 5},
      {"accrual sales of department 3", SalesBasis::kAccrual,
       CategoryFormKeys(SalesBasis::kAccrual, TotalsKind::kSales, "3"), 21, 1, 1},
      {"cash ticket counts", SalesBasis::kCash, TicketCountsKeys(SalesBasis::kCash), 1, 10, 9},
      {"accrual ticket counts", SalesBasis::kAccrual, TicketCountsKeys(SalesBasis::kAccrual), 1, 10,
       9},
  };
  // Both files are put back from these bytes at the start of each case, so no case sees the edits
  // of the one before.
  const std::string cash_bytes = store_.Read(kCashFile);
  const std::string accrual_bytes = store_.Read(kAccrualFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    store_.Write(kCashFile, cash_bytes);
    store_.Write(kAccrualFile, accrual_bytes);
    bool cash = c.basis == SalesBasis::kCash;
    std::vector<TotalsRecord> edited = TotalsNow(cash ? kCashFile : kAccrualFile);
    const std::vector<TotalsRecord> other = TotalsNow(cash ? kAccrualFile : kCashFile);
    // The file of the other basis is compared byte for byte, which also covers bytes that belong
    // to no value.
    const std::string other_bytes = store_.Read(cash ? kAccrualFile : kCashFile);
    const size_t size = store_.Read(cash ? kCashFile : kAccrualFile).size();

    bool tickets = c.first_value == 9;
    // Tab saves the form. A category form then returns to the department list, two Escs from the
    // menu program, while ticket counts return to the sales menu, one Esc away.
    ProgramRun run = RunEditor(c.keys + EveryCellKeys() + kTab +
                               (tickets ? kLeaveFromSalesMenu : kLeaveFromList));
    EXPECT_TRUE(run.Started("E$ZEB"));
    for (int row = 1; row <= 10; ++row) {
      TotalsRecord& record =
          edited[static_cast<size_t>(c.first_record - 1 + (row - 1) * c.record_step)];
      for (int column = 1; column <= 4; ++column) {
        // first_value counts from 1 and the array from 0. For ticket counts, column 3 of row 4 is
        // values[9 - 2 + 3], which is values[10], of record 31, and it holds 304.
        record.values[static_cast<size_t>(c.first_value - 2 + column)] = 100 * column + row;
      }
    }
    EXPECT_EQ(TotalsNow(cash ? kCashFile : kAccrualFile), edited);
    EXPECT_EQ(store_.Read(cash ? kAccrualFile : kCashFile), other_bytes);
    EXPECT_EQ(store_.Read(cash ? kCashFile : kAccrualFile).size(), size);
  }
}

TEST_F(DeptSalesTest, EscAsksAndOnlyNDiscardsWhileTabAndPageKeysSaveWithoutAsking) {
  const std::string form =
      CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "1") + "5" + kEnter;
  // The typed keys run out at the question, so the program is left waiting and its screen can be
  // read.
  EXPECT_TRUE(RunEditor(form + kEsc).waiting);
  EXPECT_EQ(ScreenAt(18, 3, 22), "  Save Changes? (Y,N) ");

  struct Case {
    const char* ending;
    std::string keys;
    bool saved;
  };
  const Case cases[] = {
      {"Tab", kTab, true},           {"PgDn", kPgDn, true},
      {"PgUp", kPgUp, true},         {"Esc, Y", kEsc + "Y", true},
      {"Esc, y", kEsc + "y", true},  {"Esc, Enter", kEsc + kEnter, true},
      {"Esc, N", kEsc + "N", false}, {"Esc, n", kEsc + "n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    // Three records on disk: a save writes all ten of department 1.
    KeepRecords(kCashFile, 3, kTotalsLength);
    const std::string before = store_.Read(kCashFile);
    // Read after the cut, so records 4 to 10 stand in it as they read when they are past the end
    // of the file. The save must leave them reading the same.
    std::vector<TotalsRecord> want = TotalsNow(kCashFile);
    want[0].values[0] = 5;

    EXPECT_TRUE(RunEditor(form + c.keys + kLeaveFromList).Started("E$ZEB"));
    if (c.saved) {
      // The file grows from 3 x 128 = 384 bytes to 1280, so the size shows a save apart from the
      // value typed.
      EXPECT_EQ(store_.Read(kCashFile).size(), 10u * kTotalsLength);
      EXPECT_EQ(TotalsNow(kCashFile), want);
    } else {
      // A discarded form must not even lengthen the file.
      EXPECT_EQ(store_.Read(kCashFile), before);
    }
  }
}

TEST_F(DeptSalesTest, ValuesShowAsTheirCellsShowThemAndStayAsTheyWereWhenNotEdited) {
  TotalsRecord record;
  record.values[0] = BcdReal::Parse("1234.5");
  // Three decimals, where the cell shows two: the screen has 1234.57, and the stored value must
  // not be rounded to match.
  record.values[1] = BcdReal::Parse("1234.567");
  record.values[4] = 12;
  WriteTotalsRecord(kCashFile, 1, record);
  const std::string sales = CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "1");

  EXPECT_TRUE(RunEditor(sales).waiting);
  // Two cells of 12 characters with the column line between them make the 25 characters read.
  EXPECT_EQ(ScreenAt(10, 29, 25), "     1234.50\xB3     1234.57");
  EXPECT_TRUE(RunEditor(CategoryFormKeys(SalesBasis::kCash, TotalsKind::kPieces, "1")).waiting);
  EXPECT_EQ(ScreenAt(10, 29, 8), "      12");

  std::vector<TotalsRecord> want = TotalsNow(kCashFile);
  // One Down from category 1 leads to category 2, which is record 2 and so want[1].
  want[1].values[0] = 7;
  EXPECT_TRUE(RunEditor(sales + kDown + "7" + kEnter + kTab + kLeaveFromList).Started("E$ZEB"));
  EXPECT_EQ(TotalsNow(kCashFile), want);
  // Ties the expectation to the record written above: record 1 was saved with the form and still
  // holds 1234.567.
  EXPECT_EQ(want[0], record);
}

TEST_F(DeptSalesTest, ADepartmentFileCutShortIsSaidNotShownAsBlankNames) {
  KeepRecords("ZbDept.Dat", 5, 256);
  // With an empty department key the keys stop at the department list, the place where the names
  // are needed.
  ASSERT_TRUE(RunEditor(CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "")).waiting);
  EXPECT_TRUE(OnScreen("Record 6 of ZbDept.Dat is missing: the file ends after record 5"));
}

TEST_F(DeptSalesTest, RecordsPastTheEndShowAsZerosAndBlanksAndTheSaveWritesThem) {
  // Department 10 owns records 91 to 100, so a cut after record 90 takes away all of its totals,
  // and the next line does the same to its category names.
  KeepRecords(kCashFile, 90, kTotalsLength);
  KeepRecords(kCategoryFile, 90, data::kCategoryRecordLength);
  const std::string categories = store_.Read(kCategoryFile);
  const std::string form = CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "0");
  EXPECT_TRUE(RunEditor(form).waiting);
  EXPECT_EQ(ScreenAt(8, 8, 11), "Shoe Repair");
  for (int row = 10; row <= 19; ++row) {
    // A blank name of 20 characters and the column between make 21, followed by a 12-character
    // cell holding zero.
    EXPECT_EQ(ScreenAt(row, 8, 33), std::string(21, ' ') + "        0.00") << row;
  }

  std::vector<TotalsRecord> want = TotalsNow(kCashFile);
  // Nine Downs reach row 10, which is record 100. Saving that form has to bring the file to its
  // full 100 records, with the nine rows not typed into as zeros.
  want[99].values[0] = 9;
  EXPECT_TRUE(
      RunEditor(form + Times(9, kDown) + "9" + kEnter + kTab + kLeaveFromList).Started("E$ZEB"));
  EXPECT_EQ(store_.Read(kCashFile).size(), 100u * kTotalsLength);
  EXPECT_EQ(TotalsNow(kCashFile), want);
  EXPECT_EQ(store_.Read(kCategoryFile), categories) << "reading the names wrote nothing";
}

TEST_F(DeptSalesTest, AMissingCategoryFileStaysMissingAndAMissingTotalsFileIsMadeBySaving) {
  Remove(kCategoryFile);
  Remove(kAccrualFile);
  const std::string form = CategoryFormKeys(SalesBasis::kAccrual, TotalsKind::kPieces, "4");
  EXPECT_TRUE(RunEditor(form).waiting);
  EXPECT_EQ(ScreenAt(8, 8, 11), "Alterations");
  EXPECT_EQ(ScreenAt(10, 8, 29), std::string(21, ' ') + "       0");
  // A fresh run, left at once from the sales menu; the check after it finds no totals file made by
  // either run.
  EXPECT_TRUE(RunEditor(kEsc).Started("E$ZEB"));
  EXPECT_FALSE(store_.Exists(kAccrualFile)) << "showing the form made no file";

  EXPECT_TRUE(RunEditor(form + "3" + kEnter + kTab + kLeaveFromList).Started("E$ZEB"));
  EXPECT_FALSE(store_.Exists(kCategoryFile));
  std::vector<TotalsRecord> want(100);
  // Category 1 of department 4 is record 31, and pieces begin at values[4].
  want[30].values[4] = 3;
  // The new file ends with record 40, the last of department 4, at 5120 bytes. The comparison
  // below still covers 100 records, those past the end reading as zeros.
  EXPECT_EQ(store_.Read(kAccrualFile).size(), 40u * kTotalsLength);
  EXPECT_EQ(TotalsNow(kAccrualFile), want);
}

TEST_F(DeptSalesTest, ADamagedValueShowsBlankIsNamedAndKeptWhileTheRestOfTheFormSaves) {
  std::string bytes = store_.Read(kCashFile);
  // Record 5 starts at byte 4 x 128 = 512 and its first value takes 8 bytes, so byte 513 lies
  // inside sales this week.
  bytes[4 * kTotalsLength + 1] = '\xAB';  // record 5, sales this week: a half-byte above 9
  store_.Write(kCashFile, bytes);
  const std::string damaged = bytes.substr(4 * kTotalsLength, 8);
  // Read after the damage, so the expectations built from it carry the damaged value along and the
  // comparisons cover that too.
  std::vector<TotalsRecord> before = TotalsNow(kCashFile);
  ASSERT_TRUE(before[4].Damaged(0));
  const dept_sales::FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 1);

  const std::string form = CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "1");
  ASSERT_TRUE(RunEditor(form).waiting);
  EXPECT_EQ(NoticeText(),
            "Damaged in ZbCsht.Dat: record 5, this week. It shows as * and keeps its stored "
            "bytes unless a new value is typed.");
  // Category 1 is on screen row 10, so category 5 is on row 14. This week starts at column 29 and
  // this month at 29 + 12 + 1 = 42.
  EXPECT_EQ(ScreenAt(14, 29, 12), "           *") << "category 5, this week";
  EXPECT_EQ(ScreenAt(14, 42, 12), dept_sales::ShownValue(before[4].values[1], sales))
      << "the record's other values show";

  // An edit of category 1 and of category 5's month: both saved, the damaged bytes kept.
  std::string edit = kEsc + "1" + kEnter + Times(3, kDown) + kRight + "2" + kEnter + kTab;
  // The Esc at the front of edit answers the notice before anything is typed. Enter on category 1
  // moves to category 2, so three Downs reach category 5 and Right its month.
  EXPECT_TRUE(RunEditor(form + edit + kLeaveFromList).Started("E$ZEB"));
  std::vector<TotalsRecord> want = before;
  want[0].values[0] = 1;
  want[4].values[1] = 2;
  EXPECT_EQ(TotalsNow(kCashFile), want);
  // Checks the stored bytes themselves, since the save rewrote record 5 for its month while this
  // week stayed damaged.
  EXPECT_EQ(store_.Read(kCashFile).substr(4 * kTotalsLength, 8), damaged);

  // Typed into, the damaged value takes the new one; the ticket counts form, which
  // shows none of the record's sales, names nothing.
  EXPECT_TRUE(RunEditor(form + kEsc + Times(4, kDown) + "3" + kEnter + kTab + kLeaveFromList)
                  .Started("E$ZEB"));
  // Here the damaged value itself was typed into, so the expected record takes the new value
  // through Set rather than keeping the old bytes.
  want[4].Set(0, 3);
  EXPECT_EQ(TotalsNow(kCashFile), want);
  ASSERT_TRUE(RunEditor(TicketCountsKeys(SalesBasis::kCash)).waiting);
  EXPECT_EQ(NoticeText(), "<Esc>");
}

// A station stopped in a save, and the totals file put back from a copy since: the
// journal fits the file no more. The next save sets it aside and says so, once.
TEST_F(DeptSalesTest, ASaveJournalSetAsideIsSaidOnce) {
  {
    // The inner block ends the life of this file object before the store's copy is read and
    // rewritten below.
    platform::RandomFile file;
    ASSERT_TRUE(file.Open(std::string("C:") + kCashFile, kTotalsLength).ok());
    std::vector<data::RecordImage> records;
    for (int record : {1, 11, 21}) {
      records.push_back({record, std::string(static_cast<size_t>(kTotalsLength), 'n')});
    }
    // The journal, its name, record 1: then the station stops.
    testing_support::DropChangesAfter(3, false);
    // The save must report success although its later changes were dropped: records 11 and 21
    // never reach the file, while the journal names all three.
    ASSERT_TRUE(data::SaveRecords(file, records).ok());
    // Has to come before the editor runs, or the changes of its own save would be dropped as well.
    testing_support::StopDroppingChanges();
  }
  std::string copy = store_.Read(kCashFile);
  // Record 1 becomes zeros in place of the 'n' bytes the interrupted save put there, so the file
  // no longer matches what that save left.
  copy.replace(0, kTotalsLength, std::string(static_cast<size_t>(kTotalsLength), '\0'));
  store_.Write(kCashFile, copy);

  const std::string form = CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "1");
  // No leaving keys follow the Tab, so the run stops with the notice still on the screen.
  ASSERT_TRUE(RunEditor(form + "1" + kEnter + kTab).waiting);
  EXPECT_EQ(ScreenAt(22, 26, 28), " * Save Journal Set Aside * ") << NoticeText();
  EXPECT_NE(NoticeText().find("it is kept as ZbCsht.Dat.SAV.set-aside and the file is used"),
            std::string::npos)
      << NoticeText();
  EXPECT_TRUE(store_.Exists("ZbCsht.Dat.SAV.set-aside"));
  EXPECT_EQ(TotalsNow(kCashFile)[0].values[0], BcdReal(1)) << "the save went on";

  // These keys include no extra Esc to answer a notice. If one came up again, the run would fall
  // short of the menu program.
  EXPECT_TRUE(RunEditor(form + "2" + kEnter + kTab + kLeaveFromList).Started("E$ZEB"))
      << NoticeText();
  EXPECT_EQ(TotalsNow(kCashFile)[0].values[0], BcdReal(2));
  // A second journal set aside would have taken this name; its absence shows that the second save
  // found nothing to set aside.
  EXPECT_FALSE(store_.Exists("ZbCsht.Dat.SAV.set-aside-2"));
}

TEST_F(DeptSalesTest, ASaveThatCannotLockItsRecordsSaysSoAndWritesNothing) {
  testing_support::ScopedEnv station("ZEB_STATION", "1");
  std::filesystem::remove_all(store_.path() + "/.locks");
  // With a plain file where the lock directory belongs, opening a lock file below it fails with
  // "Not a directory", the text expected in the message.
  store_.Write(".locks", "");  // no lock can be made, as on a read-only store
  const std::string before = store_.Read(kCashFile);
  const std::string form = CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, "1");
  ASSERT_TRUE(RunEditor(form + "1" + kEnter + kTab).waiting);
  // The message contains the temporary store's path, whose length varies, so the expected rows are
  // wrapped to 80 columns here rather than written out.
  EXPECT_EQ(testing_support::ShownRows(22, 24, 1),
            testing_support::WrappedRows("Cannot lock ZbCsht.Dat: the lock file " + store_.path() +
                                             "/.locks/CZBCSHT__DAT0000.lck cannot be opened: Not "
                                             "a directory - Changes Not Saved",
                                         80, 3));
  // One Esc more than kLeaveFromList answers the message. Reaching the menu shows that the failed
  // save did not trap the user in the form.
  EXPECT_TRUE(RunEditor(form + "1" + kEnter + kTab + kEsc + kLeaveFromList).Started("E$ZEB"));
  EXPECT_EQ(store_.Read(kCashFile), before);
}

TEST_F(DeptSalesTest, TheHeadingOfTheCategoryFormFitsTheScreenAndTheNames) {
  WriteDepartmentName(1, "Dry Cleaning and Pressing Main Street");
  // Record 81 is category 1 of department 9, the last case of the loop, so its name is on the
  // screen that is checked after the loop.
  WriteCategoryName(81, "Twenty Characters Ab");
  struct Case {
    const char* department_key;
    const char* heading;
    // The column is 22 less the length of the name, counted as at least 14: 20 characters give 2,
    // the 16 of "Wedding & Formal" give 6, and "Storage" gives 8.
    int heading_col;  // the frame stands one column to its left
  };
  const Case cases[] = {
      {"1", "Dry Cleaning and Pre", 2},
      {"7", "Wedding & Formal", 6},
      {"9", "Storage", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    ASSERT_TRUE(RunEditor(CategoryFormKeys(SalesBasis::kCash, TotalsKind::kSales, c.department_key))
                    .waiting);
    std::string heading = c.heading;
    // Reads one column more on each side: the frame must stand directly before the name and a
    // blank directly after it, which shows that a long name was cut at 20.
    EXPECT_EQ(ScreenAt(8, c.heading_col - 1, heading.size() + 2), "\xB3" + heading + " ");
    EXPECT_EQ(ScreenAt(7, c.heading_col - 1, 1), "\xDA");
  }
  EXPECT_EQ(ScreenAt(10, 8, 20), "Twenty Characters Ab") << "a category name shows whole";
}

TEST_F(DeptSalesTest, DepartmentListNamesEveryDepartmentByItsLastDigit) {
  ASSERT_TRUE(RunEditor("11").waiting);
  EXPECT_EQ(ScreenAt(3, 2, 18), "Edit Departments  ");
  EXPECT_EQ(ScreenAt(5, 2, 18), "1  Dry Cleaning   ");
  EXPECT_EQ(ScreenAt(13, 2, 18), "9  Storage        ");
  // Department 10 comes last, on row 14, under the digit 0, so one key is enough to choose any of
  // the ten.
  EXPECT_EQ(ScreenAt(14, 2, 18), "0  Shoe Repair    ");
  EXPECT_TRUE(StatusIs("Select Department"));
}

TEST_F(DeptSalesTest, EscOnTheSalesMenuReturnsToTheMenu) {
  ProgramRun run = RunEditor(kEsc);
  EXPECT_TRUE(run.Started("E$ZEB"));
  EXPECT_TRUE(OnScreen("Please Stand By..."));
}

TEST_F(DeptSalesTest, AStoreWhoseTotalsRecordsAreTooShortIsRefusedAtStart) {
  // Gives the cash totals records of 64 bytes, while twelve values of 8 bytes each need 96.
  SetFileTableEntry(18, "\"Cash Totals\",C,C,100,64,ZbCsht.Dat,0");
  const std::string before = store_.Read(kCashFile);
  ProgramRun run = RunEditor("1");
  // The key typed ahead must not bring up a form: the program ends with a status other than 0 and
  // names the file.
  EXPECT_TRUE(run.Ended());
  EXPECT_NE(run.outcome.status, 0);
  EXPECT_NE(run.outcome.message.find("File ZbCsht.Dat"), std::string::npos) << run.outcome.message;
  EXPECT_EQ(store_.Read(kCashFile), before);
}

}  // namespace
}  // namespace dept_sales_testing

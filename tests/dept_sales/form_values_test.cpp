// Which values of which records each form shows, how they are shown, and the save
// that puts only the changed values into the records as they are on disk then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/record_save.h"
#include "dept_sales/dept_sales.h"
#include "services/network.h"
#include "tests/support/child_process.h"
#include "tests/support/data_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::TotalsRecord;
using dept_sales::FormEdits;
using dept_sales::FormLayout;
using dept_sales::FormTexts;
using dept_sales::TotalsKind;

TEST(FormLayout, RecordsAndValuesOfEachForm) {
  struct Case {
    const char* form;
    FormLayout layout;
    // first_value is an index from 0 here: 0 for sales, 4 for pieces, 8 for ticket counts. The
    // three kinds lie one after another in a record, four values each.
    int first_record, record_step, first_value, field_length, decimals;
  };
  const Case cases[] = {
      {"sales of department 1", dept_sales::CategoryFormLayout(TotalsKind::kSales, 1), 1, 1, 0, 8,
       2},
      {"pieces of department 2", dept_sales::CategoryFormLayout(TotalsKind::kPieces, 2), 11, 1, 4,
       7, 0},
      {"sales of department 10", dept_sales::CategoryFormLayout(TotalsKind::kSales, 10), 91, 1, 0,
       8, 2},
      {"ticket counts", dept_sales::TicketCountsLayout(), 1, 10, 8, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    for (int r = 0; r < dept_sales::kFormRows; ++r) {
      // Row 9 of the ticket counts gives 1 + 9 x 10 = 91, the first record of department 10.
      EXPECT_EQ(c.layout.records[static_cast<size_t>(r)], c.first_record + r * c.record_step);
    }
    EXPECT_EQ(c.layout.first_value, c.first_value);
    EXPECT_EQ(c.layout.field_length, c.field_length);
    EXPECT_EQ(c.layout.decimals, c.decimals);
  }
}

// The width of a shown value follows from its layout. Sales have 8 whole digits, a point, 2
// decimals and one more column, 12 in all; pieces have 7 digits and one more column, 8 in all.
// Values stand at the right, filled with blanks on the left, and surplus decimals are rounded:
// 12.347 shows as 12.35.
TEST(FormValues, ShownAsTheirCellsShowThem) {
  const FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 1);
  const FormLayout pieces = dept_sales::CategoryFormLayout(TotalsKind::kPieces, 1);
  struct Case {
    const FormLayout& layout;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {sales, "1234.5", "     1234.50"},
      {sales, "0", "        0.00"},
      {sales, "12.347", "       12.35"},
      {sales, "-86.1", "      -86.10"},
      {sales, "12345678.9", " 12345678.90"},
      {pieces, "86", "      86"},
      {pieces, "0", "       0"},
      {pieces, "-3", "      -3"},
  };
  for (const Case& c : cases) {
    BcdReal value = BcdReal::Parse(c.value);
    EXPECT_EQ(dept_sales::ShownValue(value, c.layout), c.shown) << c.value;
    // Parses the text afresh, so a rounding that reached the value itself would show up here.
    EXPECT_EQ(value, BcdReal::Parse(c.value)) << "showing does not change the value";
  }

  std::vector<TotalsRecord> records(10);
  for (size_t r = 0; r < records.size(); ++r) {
    // Each value encodes its own place, 100 times the row plus the index, so a wrong row or column
    // gives a visibly wrong number.
    for (size_t v = 0; v < 12; ++v) records[r].values[v] = static_cast<long long>(100 * r + v);
  }
  FormTexts shown = dept_sales::ShownValues(pieces, records);
  EXPECT_EQ(shown[0], (std::array<std::string, 4>{"       4", "       5", "       6", "       7"}));
  // Row 9 and column 3 of the pieces form is index 4 + 3 = 7 of the last record: 900 + 7.
  EXPECT_EQ(shown[9][3], "     907");
  // The same records through another layout: ticket counts start at index 8, so the third row
  // shows 208. Records are taken by their position in the vector, not by their number in the file.
  EXPECT_EQ(dept_sales::ShownValues(dept_sales::TicketCountsLayout(), records)[2][0], "     208");
}

TEST(FormValues, ADamagedValueShowsBlankWithAMarkAndIsNamed) {
  const FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 3);
  std::vector<TotalsRecord> records(10);
  records[1].values[1] = 7;
  // The length is given because the bytes contain zeros, at which a string made from the literal
  // alone would end.
  records[1].damaged[0] = std::string("\x42\xAB\0\0\0\0\0\0", 8);
  records[1].damaged[5] = records[1].damaged[0];  // pieces: not on a sales form
  FormTexts shown = dept_sales::ShownValues(sales, records);
  EXPECT_EQ(shown[1][0], "           *");
  EXPECT_EQ(shown[1][1], "        7.00");
  // Department 3 starts at record 21, so the second row is record 22. The drive prefix is left out
  // of the file name.
  EXPECT_EQ(dept_sales::DamagedValuesMessage("C:ZbCsht.Dat", sales, records),
            "Damaged in ZbCsht.Dat: record 22, this week. It shows as * and keeps its stored "
            "bytes unless a new value is typed.");
  // Adds six damaged values, records 25 to 30, to the one in record 22. The message names the
  // first three of the seven and counts the other 4.
  for (size_t r = 4; r < 10; ++r) records[r].damaged[3] = records[1].damaged[0];
  EXPECT_EQ(dept_sales::DamagedValuesMessage("C:ZbCsht.Dat", sales, records),
            "Damaged in ZbCsht.Dat: record 22, this week; record 25, last year; record 26, last "
            "year; and 4 more. They show as * and keep their stored bytes unless new values are "
            "typed.");
  // Without damage the message is empty, which is how a caller can tell that there is nothing to
  // say.
  EXPECT_EQ(dept_sales::DamagedValuesMessage("C:ZbCsht.Dat", sales, std::vector<TotalsRecord>(10)),
            "");
}

TEST(FormValues, OnlyCellsTypedIntoTakeTheirValues) {
  const FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 2);
  TotalsRecord on_disk;
  for (size_t v = 0; v < 12; ++v) on_disk.values[v] = static_cast<long long>(v + 1);
  // The shown text differs from the stored value, so a save that parsed each cell back would
  // change it without anyone having typed.
  on_disk.values[1] = BcdReal::Parse("1234.567");  // shown rounded as 1234.57
  on_disk.damaged[3] = std::string(8, '\xFF');
  FormTexts cells = dept_sales::ShownValues(sales, std::vector<TotalsRecord>(10, on_disk));
  // The empty braces set all forty flags to false; the cells typed into are then marked one by
  // one.
  FormEdits edited = {};
  cells[0][2] = "       55.25";
  edited[0][2] = true;
  // Marked as edited too, so the test fails if an edit is taken from a neighbouring row.
  cells[1][0] = "       99.00";  // another row: not this record's
  edited[1][0] = true;

  TotalsRecord record = on_disk;
  // The row is counted from 1: passing 1 takes the edits of cells[0].
  dept_sales::TakeChangedValues(sales, 1, cells, edited, &record);
  TotalsRecord want = on_disk;
  want.values[2] = BcdReal::Parse("55.25");
  EXPECT_EQ(record, want) << "1234.567 and the damaged value stay as they were";

  // A cell retyped to the value it showed takes what was typed; so does the damaged one.
  cells[0][1] = "     1234.57";
  // The flag decides, not a comparison of texts: the cell holds the very text it showed, and
  // 1234.567 still gives way to 1234.57.
  edited[0][1] = true;
  cells[0][3] = "        4.00";
  edited[0][3] = true;
  record = on_disk;
  dept_sales::TakeChangedValues(sales, 1, cells, edited, &record);
  want.values[1] = BcdReal::Parse("1234.57");
  // The typed value also replaces the damaged one, so the expected record is built with Set and
  // not by filling values alone.
  want.Set(3, 4);
  EXPECT_EQ(record, want);
}

// The name is trimmed, cut to 20 characters, filled with blanks to at least 14, and followed by 6
// more. "Wedding & Formal" thus comes to 16 + 6 = 22, and "Storage" to 14 + 6 = 20.
TEST(FormHeading, DepartmentNameCutToTheRoomLeftOfTheValues) {
  struct Case {
    const char* name;
    const char* heading;
  };
  const Case cases[] = {
      {"Wedding & Formal", "Wedding & Formal      "},
      {"Dry Cleaning Downtown", "Dry Cleaning Downtow      "},
      {"  Leather & Suede Repairs  ", "Leather & Suede Repa      "},
      {"Storage", "Storage             "},  // 14 for the name: a 20-character category fits
      {"", "                    "},
  };
  for (const Case& c : cases) EXPECT_EQ(dept_sales::CategoryFormHeading(c.name), c.heading);
}

// The save, against a totals file that another station changes between the read
// that showed the form and the save.
class SaveFormTest : public ::testing::Test {
 protected:
  static constexpr int kLength = 128;

  void WriteRecord(int record, const TotalsRecord& totals) {
    platform::RandomFile file;
    ASSERT_TRUE(file.Open(totals_.data_path, kLength).ok());
    ASSERT_TRUE(data::WriteTotals(file, record, totals).ok());
  }
  TotalsRecord ReadRecord(int record) {
    platform::RandomFile file;
    TotalsRecord totals;
    // The fatal ASSERT macros return without a value, so they cannot be used in a function that
    // returns a record; a failure here is recorded and the test goes on.
    EXPECT_TRUE(file.OpenExisting(totals_.data_path, kLength).ok());
    EXPECT_TRUE(data::ReadTotals(file, record, &totals).ok());
    return totals;
  }

  // Members are built in the order they are declared, so the store stands before the location of a
  // file in it is made.
  testing_support::TempStore store_;
  const data::FileLocation totals_ = testing_support::DataFile("C:ZbCsht.Dat", kLength);
};

// No other station: the save waits for nobody.
void NoWait() {}

TEST_F(SaveFormTest, AChangeSavedMeanwhileByAnotherStationSurvives) {
  const FormLayout pieces = dept_sales::CategoryFormLayout(TotalsKind::kPieces, 2);
  TotalsRecord start;
  // The values 10 to 21 all differ, so a value saved to the wrong place is noticed.
  for (size_t v = 0; v < 12; ++v) start.values[v] = static_cast<long long>(10 + v);
  for (int record = 11; record <= 20; ++record) WriteRecord(record, start);
  // The cells are made before the other station's write below. From then on the form shows 14 for
  // category 2's pieces this week, while the disk comes to hold 77.
  FormTexts cells = dept_sales::ShownValues(pieces, std::vector<TotalsRecord>(10, start));

  TotalsRecord other = start;  // the other station's save of category 2 and a sales value
  other.values[4] = 77;
  other.values[0] = 5;
  WriteRecord(12, other);

  FormEdits edited = {};
  cells[0][0] = "      40";  // category 1, pieces this week
  edited[0][0] = true;
  cells[1][3] = "      41";  // category 2, pieces last year
  edited[1][3] = true;
  // Two cells are marked. The stale 14 is among the cells passed in but is not marked, and it must
  // not go back over the 77.
  ASSERT_TRUE(dept_sales::SaveForm(totals_, pieces, cells, edited, NoWait).ok());

  TotalsRecord category1 = start;
  category1.values[4] = 40;
  EXPECT_EQ(ReadRecord(11), category1);
  // Starts from the other station's record: its 77 and 5 stay, and this form adds just the 41.
  TotalsRecord category2 = other;
  category2.values[7] = 41;
  EXPECT_EQ(ReadRecord(12), category2);
  for (int record = 13; record <= 20; ++record) EXPECT_EQ(ReadRecord(record), start) << record;
  EXPECT_EQ(store_.Read("ZbCsht.Dat").size(), 20u * kLength) << "nothing beyond the department";
}

TEST_F(SaveFormTest, AMissingFileAndRecordsPastTheEndAreCreated) {
  const FormLayout tickets = dept_sales::TicketCountsLayout();
  FormTexts cells = dept_sales::ShownValues(tickets, std::vector<TotalsRecord>(10));
  FormEdits edited = {};
  // Row index 9 is record 1 + 9 x 10 = 91, and column 1 is index 8 + 1 = 9.
  cells[9][1] = "      12";  // department 10, this month: record 91
  edited[9][1] = true;
  ASSERT_TRUE(dept_sales::SaveForm(totals_, tickets, cells, edited, NoWait).ok());
  // The file is made just long enough for record 91, at 91 x 128 = 11648 bytes, and the records
  // skipped on the way must read as zeros.
  EXPECT_EQ(store_.Read("ZbCsht.Dat").size(), 91u * kLength);
  TotalsRecord department10;
  department10.values[9] = 12;
  EXPECT_EQ(ReadRecord(91), department10);
  EXPECT_EQ(ReadRecord(1), TotalsRecord{});
}

// Whether another station could lock the record now, tried from a child process.
bool FreeToAnotherStation(const std::string& path, int record) {
  // The attempt runs in a child so that its station number and logged set do not replace the
  // test's own. The child's 0 stands for a granted lock, and kAllOrNone gives an answer rather
  // than waiting for the holder.
  return testing_support::RunInChild([&] {
           setenv("ZEB_STATION", "2", 1);
           services::ClearLoggedSet();
           services::LogRecord(path, record);
           bool granted = false;
           return services::LockLoggedSet(services::LockWait::kAllOrNone, &granted).ok() && granted
                      ? 0
                      : 1;
         }) == 0;
}

TEST_F(SaveFormTest, TheSaveWaitsForTheRecordsOfAnotherStationsSaveAndKeepsNoLock) {
  testing_support::ScopedEnv station("ZEB_STATION", "1");
  const FormLayout pieces = dept_sales::CategoryFormLayout(TotalsKind::kPieces, 2);
  FormTexts cells = dept_sales::ShownValues(pieces, std::vector<TotalsRecord>(10));
  FormEdits edited = {};
  // Row index 4 of department 2 is record 11 + 4 = 15, the record the other station also writes.
  cells[4][0] = "       9";  // record 15, pieces this week
  edited[4][0] = true;
  // Another station in the middle of a save of record 15, then a backup copying the
  // file (its whole-file lock, record 0), each for a moment, writing record 15.
  for (int held : {15, 0}) {
    SCOPED_TRACE(held);
    testing_support::ChildProcess other([held](const testing_support::ChildProcess::Channel& test) {
      setenv("ZEB_STATION", "2", 1);
      services::LogRecord("C:ZbCsht.Dat", held);
      bool granted = false;
      services::LockLoggedSet(services::LockWait::kUntilGranted, &granted);
      // Says "y" only once the lock is granted. The test starts its save after hearing it, so that
      // save is sure to meet the lock.
      if (!granted || !test.Say("y")) return 2;
      // Holds the lock for 200 ms before writing, so the test's save is already waiting when
      // record 15 changes. A save that had read the record before it got the lock would lose this
      // change.
      usleep(200 * 1000);
      TotalsRecord saved;
      // Gives 20 in the first round and 5 in the second, so a value left from the first round
      // cannot pass for the second one's write.
      saved.values[0] = 5 + held;
      platform::RandomFile file;
      if (!file.Open("C:ZbCsht.Dat", kLength).ok() || !data::WriteTotals(file, 15, saved).ok()) {
        return 3;
      }
      return 0;
    });
    ASSERT_TRUE(other.HeardThat('y'));
    int waits = 0;
    ASSERT_TRUE(dept_sales::SaveForm(totals_, pieces, cells, edited, [&] { ++waits; }).ok());
    // The callback tells that the save had to wait, and it is called once for the whole wait.
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(other.Wait(), 0);
    TotalsRecord want;
    want.values[0] = 5 + held;  // the other's write, read again under the lock
    want.values[4] = 9;
    EXPECT_EQ(ReadRecord(15), want);
    EXPECT_TRUE(FreeToAnotherStation("C:ZbCsht.Dat", 15)) << "no lock kept after the save";
    // Record 0 is the whole-file lock, so this also shows that a backup could start now.
    EXPECT_TRUE(FreeToAnotherStation("C:ZbCsht.Dat", 0));
  }

  // A lock that cannot be asked for: nothing is written.
  std::string before = store_.Read("ZbCsht.Dat");
  std::filesystem::remove_all(store_.path() + "/.locks");
  store_.Write(".locks", "");
  platform::Status saved = dept_sales::SaveForm(totals_, pieces, cells, edited, NoWait);
  // rfind from position 0 tests whether the message begins with this text; the rest holds the
  // store's path, which varies.
  EXPECT_EQ(saved.message().rfind("Cannot lock ZbCsht.Dat: the lock file ", 0), 0u)
      << saved.message();
  EXPECT_EQ(store_.Read("ZbCsht.Dat"), before);
}

// A write of the ticket counts form that fails part way (the file may grow no
// further than the first department's record) leaves every record as it was: the
// save says it failed, and it did.
TEST_F(SaveFormTest, ASaveThatFailsPartWayLeavesEveryRecordAsItWas) {
  TotalsRecord start;
  start.values.fill(3);
  // Only records 1 to 10 exist, 1280 bytes. The form writes records 1, 11, 21 up to 91, so its
  // save has to lengthen the file.
  for (int record = 1; record <= 10; ++record) WriteRecord(record, start);
  const std::string before = store_.Read("ZbCsht.Dat");
  const FormLayout tickets = dept_sales::TicketCountsLayout();
  FormTexts cells;
  FormEdits every;
  for (auto& row : cells) row.fill("8");
  for (auto& row : every) row.fill(true);
  // Run in a child because the limit and the ignored signal belong to the process and would
  // otherwise stay for the tests that follow. The child gives 0 when the save reports failure.
  EXPECT_EQ(testing_support::RunInChild([&] {
              // Going over the file size limit raises this signal, which by default ends the
              // process; when it is ignored, the write fails with an error that the save can
              // report.
              signal(SIGXFSZ, SIG_IGN);
              // Record 1 fits below 1400 bytes, but record 11 ends at 11 x 128 = 1408, so it
              // cannot be written whole.
              struct rlimit limit = {1400, 1400};
              setrlimit(RLIMIT_FSIZE, &limit);
              return dept_sales::SaveForm(totals_, tickets, cells, every, NoWait).ok() ? 1 : 0;
            }),
            0)
      << "the save failed";
  EXPECT_EQ(store_.Read("ZbCsht.Dat"), before);
  // The failed save must also leave no journal from which a later reader would still have records
  // to put back.
  EXPECT_TRUE(data::RecordsPutBack(totals_.data_path, kLength).empty()) << "nothing left to undo";
}

// The category form's records lie side by side, the ticket counts form's ten apart.
// What a reader shows after the kill, and what the next save leaves on the disk, is
// one whole save.
TEST_F(SaveFormTest, AStationKilledInASaveLeavesTheFormAllOldOrAllNew) {
  const FormLayout forms[] = {dept_sales::CategoryFormLayout(TotalsKind::kPieces, 1),
                              dept_sales::TicketCountsLayout()};
  for (const FormLayout& form : forms) {
    SCOPED_TRACE(form.records[1]);
    // Starts the form's ten records out equal, so the comparisons hold even when the first trial
    // is killed before any save is complete.
    for (int record : form.records) WriteRecord(record, TotalsRecord{});
    FormEdits every;
    for (auto& row : every) row.fill(true);
    // A fixed seed repeats the same series of delays in each run of the test; just where the kill
    // lands still depends on the machine.
    std::mt19937 random(7);
    // A save puts one number into all forty cells, so records of one save agree in their first
    // shown value and a mixture of two saves differs. The row 0 record serves as the measure for
    // the other nine.
    auto expect_one_save = [&](const char* when, int trial) {
      std::vector<TotalsRecord> shown;
      // Goes through the loading call for a form, which has to give a whole save even while the
      // file itself is still half written.
      ASSERT_TRUE(data::LoadTotals(totals_, form.records, &shown).ok());
      for (size_t r = 1; r < shown.size(); ++r) {
        ASSERT_EQ(shown[r].values[static_cast<size_t>(form.first_value)],
                  shown[0].values[static_cast<size_t>(form.first_value)])
            << when << ", trial " << trial << ", record " << form.records[r];
      }
    };
    for (int trial = 0; trial < 100; ++trial) {
      testing_support::ChildProcess saver([&](const testing_support::ChildProcess::Channel&) {
        // Saves 1, 2, 3, ... into every cell until it is killed.
        for (int n = 1;; ++n) {
          FormTexts cells;
          for (auto& row : cells) row.fill(std::to_string(n));
          dept_sales::SaveForm(totals_, form, cells, every, NoWait);
        }
        return 0;
      });
      // A delay of 0 to 3 ms lets the kill fall before, within or between saves over the hundred
      // trials.
      usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
      saver.Kill();
      // Must come before SettleSaves: once the file is settled, this would no longer test what a
      // reader sees straight after the kill.
      expect_one_save("read after the kill", trial);
      platform::RandomFile file;
      ASSERT_TRUE(file.Open(totals_.data_path, kLength).ok());
      // Does what the next save would do first, finishing or undoing the interrupted one, so that
      // the records on the disk agree by themselves.
      ASSERT_TRUE(data::SettleSaves(file).ok());
      file.Close();
      // Reads the records one by one from the file, unlike the check above, which loads them as a
      // form does.
      BcdReal first = ReadRecord(form.records[0]).values[static_cast<size_t>(form.first_value)];
      for (int record : form.records) {
        ASSERT_EQ(ReadRecord(record).values[static_cast<size_t>(form.first_value)], first)
            << "on the disk once settled, trial " << trial << ", record " << record;
      }
    }
  }
}

}  // namespace

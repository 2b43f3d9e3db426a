// Which values of which records each form shows, how they are shown, and the save
// that puts only the changed values into the records as they are on disk then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dept_sales/dept_sales.h"
#include "tests/support/data_file.h"
#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::TotalsRecord;
using dept_sales::FormLayout;
using dept_sales::FormTexts;
using dept_sales::TotalsKind;

TEST(FormLayout, RecordsAndValuesOfEachForm) {
  struct Case {
    const char* form;
    FormLayout layout;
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
      EXPECT_EQ(c.layout.records[static_cast<size_t>(r)], c.first_record + r * c.record_step);
    }
    EXPECT_EQ(c.layout.first_value, c.first_value);
    EXPECT_EQ(c.layout.field_length, c.field_length);
    EXPECT_EQ(c.layout.decimals, c.decimals);
  }
}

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
    EXPECT_EQ(value, BcdReal::Parse(c.value)) << "showing does not change the value";
  }

  std::vector<TotalsRecord> records(10);
  for (size_t r = 0; r < records.size(); ++r) {
    for (size_t v = 0; v < 12; ++v) records[r].values[v] = static_cast<long long>(100 * r + v);
  }
  FormTexts shown = dept_sales::ShownValues(pieces, records);
  EXPECT_EQ(shown[0], (std::array<std::string, 4>{"       4", "       5", "       6", "       7"}));
  EXPECT_EQ(shown[9][3], "     907");
  EXPECT_EQ(dept_sales::ShownValues(dept_sales::TicketCountsLayout(), records)[2][0], "     208");
}

TEST(FormValues, OnlyChangedCellsTakeTheirValues) {
  const FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 2);
  TotalsRecord on_disk;
  for (size_t v = 0; v < 12; ++v) on_disk.values[v] = static_cast<long long>(v + 1);
  on_disk.values[1] = BcdReal::Parse("1234.567");  // shown rounded as 1234.57
  FormTexts shown = dept_sales::ShownValues(sales, std::vector<TotalsRecord>(10, on_disk));
  FormTexts edited = shown;
  edited[0][2] = "       55.25";
  edited[1][0] = "       99.00";  // another row: not this record's

  TotalsRecord record = on_disk;
  dept_sales::TakeChangedValues(sales, 1, shown, edited, &record);
  TotalsRecord want = on_disk;
  want.values[2] = BcdReal::Parse("55.25");
  EXPECT_EQ(record, want) << "1234.567 stays as it was, not as it was shown";

  // A cell retyped to the value it showed is no change either.
  record = on_disk;
  dept_sales::TakeChangedValues(sales, 1, shown, shown, &record);
  EXPECT_EQ(record, on_disk);
}

TEST(FormHeading, DepartmentNameCutToTheRoomLeftOfTheValues) {
  struct Case {
    const char* name;
    const char* heading;
  };
  const Case cases[] = {
      {"Wedding & Formal", "Wedding & Formal      "},
      {"Dry Cleaning Downtown", "Dry Cleaning Downtow      "},
      {"  Leather & Suede Specialists  ", "Leather & Suede Spec      "},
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
    EXPECT_TRUE(file.OpenExisting(totals_.data_path, kLength).ok());
    EXPECT_TRUE(data::ReadTotals(file, record, &totals).ok());
    return totals;
  }

  testing_support::TempStore store_;
  const data::FileLocation totals_ = testing_support::DataFile("C:ZbCsht.Dat", kLength);
};

TEST_F(SaveFormTest, AChangeSavedMeanwhileByAnotherStationSurvives) {
  const FormLayout pieces = dept_sales::CategoryFormLayout(TotalsKind::kPieces, 2);
  TotalsRecord start;
  for (size_t v = 0; v < 12; ++v) start.values[v] = static_cast<long long>(10 + v);
  for (int record = 11; record <= 20; ++record) WriteRecord(record, start);
  FormTexts shown = dept_sales::ShownValues(pieces, std::vector<TotalsRecord>(10, start));

  TotalsRecord other = start;  // the other station's save of category 2 and a sales value
  other.values[4] = 77;
  other.values[0] = 5;
  WriteRecord(12, other);

  FormTexts edited = shown;
  edited[0][0] = "      40";  // category 1, pieces this week
  edited[1][3] = "      41";  // category 2, pieces last year
  ASSERT_TRUE(dept_sales::SaveForm(totals_, pieces, shown, edited).ok());

  TotalsRecord category1 = start;
  category1.values[4] = 40;
  EXPECT_EQ(ReadRecord(11), category1);
  TotalsRecord category2 = other;
  category2.values[7] = 41;
  EXPECT_EQ(ReadRecord(12), category2);
  for (int record = 13; record <= 20; ++record) EXPECT_EQ(ReadRecord(record), start) << record;
  EXPECT_EQ(store_.Read("ZbCsht.Dat").size(), 20u * kLength) << "nothing beyond the department";
}

TEST_F(SaveFormTest, AMissingFileAndRecordsPastTheEndAreCreated) {
  const FormLayout tickets = dept_sales::TicketCountsLayout();
  FormTexts shown = dept_sales::ShownValues(tickets, std::vector<TotalsRecord>(10));
  FormTexts edited = shown;
  edited[9][1] = "      12";  // department 10, this month: record 91
  ASSERT_TRUE(dept_sales::SaveForm(totals_, tickets, shown, edited).ok());
  EXPECT_EQ(store_.Read("ZbCsht.Dat").size(), 91u * kLength);
  TotalsRecord department10;
  department10.values[9] = 12;
  EXPECT_EQ(ReadRecord(91), department10);
  EXPECT_EQ(ReadRecord(1), TotalsRecord{});
}

TEST_F(SaveFormTest, ADamagedRecordStopsTheSaveBeforeAnythingIsWritten) {
  const FormLayout sales = dept_sales::CategoryFormLayout(TotalsKind::kSales, 1);
  for (int record = 1; record <= 10; ++record) WriteRecord(record, TotalsRecord{});
  std::string bytes = store_.Read("ZbCsht.Dat");
  bytes[4 * kLength + 1] = '\xAB';  // record 5: a half-byte above 9
  store_.Write("ZbCsht.Dat", bytes);
  FormTexts shown = dept_sales::ShownValues(sales, std::vector<TotalsRecord>(10));
  FormTexts edited = shown;
  edited[0][0] = "        1.00";
  platform::Status status = dept_sales::SaveForm(totals_, sales, shown, edited);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("record 5"), std::string::npos) << status.message();
  EXPECT_EQ(store_.Read("ZbCsht.Dat"), bytes);
}

}  // namespace

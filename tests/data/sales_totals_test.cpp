/*
 * Writes totals and category records to files in a temporary store, then checks both what reads
 * back and the bytes on disk. The record numbers are worked out from department and category, and
 * the loaders take whole sets of them, giving blank records where the file has none. Damaged
 * values, records that do not fit and missing files are covered as well, each with a check of what
 * the file holds afterwards.
 */
#include "data/sales_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/data_file.h"
#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::CategoryRecord;
using data::TotalsRecord;

TEST(SalesRecords, DepartmentAndCategoryShareOneRecordNumber) {
  struct Case {
    int department, category, record;
  };
  // Each department has ten records in a row: (department - 1) * 10 + category, so department 3,
  // category 1 is 20 + 1 = 21.
  for (Case c : {Case{1, 1, 1}, Case{1, 10, 10}, Case{3, 1, 21}, Case{10, 10, 100}}) {
    EXPECT_EQ(data::SalesRecordNumber(c.department, c.category), c.record);
  }
  // The same record as category 1 of that department, so ticket counts and the sales of category 1
  // lie side by side in one record.
  EXPECT_EQ(data::TicketCountRecordNumber(3), 21);
  EXPECT_EQ(data::DepartmentSalesRecords(10),
            (std::array<int, 10>{91, 92, 93, 94, 95, 96, 97, 98, 99, 100}));
  EXPECT_EQ(data::TicketCountRecords(),
            (std::array<int, 10>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91}));
}

TEST(TotalsRecord, TwelveValuesFromByteZero) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCsht.Dat", 128).ok());
  TotalsRecord totals;
  totals.values[TotalsRecord::kSales] = BcdReal::Parse("12.50");
  totals.values[TotalsRecord::kPieces + 3] = 86;
  totals.values[TotalsRecord::kTicketCounts + 1] = -1;
  ASSERT_TRUE(data::WriteTotals(file, 2, totals).ok());
  // Each value takes 8 bytes, so the one at index 7 starts at byte 56. The first byte is 40 hex
  // plus the number of digits before the point, with the top bit set for a negative number; the
  // digits follow, two to a byte. So 12.50 is 42 12 50 and -1 is C1 10.
  std::string want(128, '\0');
  want.replace(0, 3, "\x42\x12\x50");
  want.replace(7 * 8, 2, "\x42\x86");
  want.replace(9 * 8, 2, "\xC1\x10");
  // Record 2 starts at byte 128, and record 1, which was not written, reads as zeros.
  EXPECT_EQ(store.Read("ZbCsht.Dat"), std::string(128, '\0') + want);

  TotalsRecord read;
  ASSERT_TRUE(data::ReadTotals(file, 2, &read).ok());
  EXPECT_EQ(read, totals);
  // Succeeds and must clear the values still in read from record 2.
  ASSERT_TRUE(data::ReadTotals(file, 100, &read).ok());  // past the end
  EXPECT_EQ(read, TotalsRecord{});
}

TEST(TotalsRecord, ChangingSalesLeavesPiecesAndTicketCountsAsOnDisk) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbAcct.Dat", 128).ok());
  TotalsRecord on_disk;
  // Twelve different values, so one that moved to another place would show.
  for (int i = 0; i < 12; ++i) on_disk.values[static_cast<size_t>(i)] = 100 + i;
  ASSERT_TRUE(data::WriteTotals(file, 21, on_disk).ok());

  TotalsRecord edit;
  // The edit starts from the record as read; writing puts back all twelve values, so a blank
  // TotalsRecord here would wipe the other eleven.
  ASSERT_TRUE(data::ReadTotals(file, 21, &edit).ok());
  edit.values[TotalsRecord::kSales] = BcdReal::Parse("1234.5");
  ASSERT_TRUE(data::WriteTotals(file, 21, edit).ok());
  TotalsRecord read;
  ASSERT_TRUE(data::ReadTotals(file, 21, &read).ok());
  for (int i = 1; i < 12; ++i) EXPECT_EQ(read.values[static_cast<size_t>(i)], 100 + i) << i;
  EXPECT_EQ(read.values[0], BcdReal::Parse("1234.5"));
}

TEST(TotalsRecord, ADamagedValueLeavesTheOthersAndGoesBackAsStored) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCsht.Dat", 128).ok());
  TotalsRecord on_disk;
  for (int i = 0; i < 12; ++i) on_disk.values[static_cast<size_t>(i)] = 100 + i;
  ASSERT_TRUE(data::WriteTotals(file, 1, on_disk).ok());
  std::string bytes = store.Read("ZbCsht.Dat");
  // The length is given because the bytes include zeros, at which a plain literal would end.
  const std::string damaged("\x43\x10\x2A\0\0\0\0\0", 8);  // value 6: a half-byte of A
  bytes.replace(5 * 8, 8, damaged);
  store.Write("ZbCsht.Dat", bytes);

  TotalsRecord read;
  ASSERT_TRUE(data::ReadTotals(file, 1, &read).ok());
  TotalsRecord want = on_disk;
  // A value that cannot be decoded does not fail the read: it counts as 0, and its raw bytes are
  // kept in damaged at the same index.
  want.values[5] = 0;
  want.damaged[5] = damaged;
  EXPECT_EQ(read, want);
  EXPECT_TRUE(read.Damaged(5));
  EXPECT_FALSE(read.Damaged(4));

  // Written back, with another value changed: the damaged bytes stay as they were;
  // a value set in their place replaces them.
  read.values[0] = 7;
  ASSERT_TRUE(data::WriteTotals(file, 1, read).ok());
  EXPECT_EQ(store.Read("ZbCsht.Dat").substr(5 * 8, 8), damaged);
  EXPECT_EQ(store.Read("ZbCsht.Dat").substr(0, 2), "\x41\x70");
  // From here the new value is written in place of the kept bytes: 3 is stored as 41 30.
  read.Set(5, 3);
  ASSERT_TRUE(data::WriteTotals(file, 1, read).ok());
  EXPECT_EQ(store.Read("ZbCsht.Dat").substr(5 * 8, 2), "\x41\x30");

  // Records saved together, one after the other.
  std::vector<TotalsRecord> run(3, on_disk);
  // One record of the run differs, so records saved in the wrong order would show.
  run[1].values[0] = 1;
  // Paired with run by position: run[0] goes to record 4, run[2] to record 6.
  const int numbers[] = {4, 5, 6};
  ASSERT_TRUE(data::SaveTotals(file, numbers, run).ok());
  for (int r = 0; r < 3; ++r) {
    ASSERT_TRUE(data::ReadTotals(file, 4 + r, &read).ok());
    EXPECT_EQ(read, run[static_cast<size_t>(r)]) << r;
  }
  EXPECT_EQ(store.Read("ZbCsht.Dat").size(), 6u * 128);
}

TEST(TotalsRecord, RecordLengthBelowTwelveValuesIsRefused) {
  testing_support::TempStore store;
  platform::RandomFile file;
  // 64 bytes hold eight values of 8 bytes, so the ninth is the first that does not fit, as the
  // message says.
  ASSERT_TRUE(file.Open("ZbCsht.Dat", 64).ok());
  platform::Status status = data::WriteTotals(file, 1, TotalsRecord{});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(),
            "File ZbCsht.Dat, record 1: Item 9 does not fit in a record of 64 bytes.");
  // The first eight values would fit, yet none of them reaches the file.
  EXPECT_EQ(store.Read("ZbCsht.Dat"), "");
  TotalsRecord read;
  EXPECT_FALSE(data::ReadTotals(file, 1, &read).ok());
}

TEST(TotalsRecord, MissingFileReadsAsZerosAndIsNotCreated) {
  testing_support::TempStore store;
  const data::FileLocation cash = testing_support::DataFile("C:ZbCsht.Dat", 128);
  // Starts with the wrong size and a leftover 5, so the load has to make it ten records, one for
  // each number asked for, and clear them.
  std::vector<TotalsRecord> totals(3);
  totals[0].values[0] = 5;
  const std::array<int, 10> tickets = data::TicketCountRecords();
  ASSERT_TRUE(data::LoadTotals(cash, tickets, &totals).ok());
  EXPECT_EQ(totals, std::vector<TotalsRecord>(10));
  EXPECT_FALSE(store.Exists("ZbCsht.Dat"));

  platform::RandomFile file;
  // Opening to write creates the file that loading left missing.
  ASSERT_TRUE(data::OpenToWrite(cash.data_path, cash.record_length, &file).ok());
  TotalsRecord department3;
  department3.values[TotalsRecord::kTicketCounts] = 42;
  ASSERT_TRUE(data::WriteTotals(file, 21, department3).ok());
  file.Close();
  ASSERT_TRUE(data::LoadTotals(cash, tickets, &totals).ok());
  // The results follow the order of the numbers: index 2 belongs to record 21.
  EXPECT_EQ(totals[2], department3);
  EXPECT_EQ(totals[9], TotalsRecord{});  // record 91, past the end
}

TEST(CategoryRecord, FourItemsIn48Bytes) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("C:ZbP0.Trn", data::kCategoryRecordLength).ok());
  CategoryRecord category;
  category.name = "Suits";
  ASSERT_TRUE(data::WriteCategory(file, 1, category).ok());
  category = {"x", std::string(30, 'n'), 7, 86};
  ASSERT_TRUE(data::WriteCategory(file, 2, category).ok());
  // The name starts at byte 4, after its length 5 in two bytes, low byte first. The count 9 keeps
  // the zero bytes in the literal.
  std::string want = std::string("\x00\x00\x05\x00Suits", 9);
  want.resize(48, '\0');
  EXPECT_EQ(store.Read("ZbP0.Trn").substr(0, 48), want);
  CategoryRecord read;
  ASSERT_TRUE(data::ReadCategory(file, 2, &read).ok());
  EXPECT_EQ(read, category);

  category.name += "nnnnn";  // 35 bytes: one more than the record holds
  EXPECT_FALSE(data::WriteCategory(file, 3, category).ok());
  // Still two records of 48 bytes: the refused write did not lengthen the file.
  EXPECT_EQ(store.Read("ZbP0.Trn").size(), 96u);
}

TEST(CategoryRecord, FileLiesOnTheDriveOfThePriceList) {
  // Only the drive is taken from the price list's path; the file name is fixed.
  EXPECT_EQ(data::CategoryFilePath("C:ZbPric.Dat"), "C:ZbP0.Trn");
  EXPECT_EQ(data::CategoryFilePath("D:PRICES.DAT"), "D:ZbP0.Trn");
}

TEST(CategoryRecord, NamesOfADepartmentBlankWhenTheFileIsMissingAndTheFileStaysMissing) {
  testing_support::TempStore store;
  std::array<std::string, 10> names;
  // Old names must not survive a load that finds no file.
  names.fill("old");
  ASSERT_TRUE(data::LoadCategoryNames("C:ZbP0.Trn", 2, &names).ok());
  EXPECT_EQ(names, (std::array<std::string, 10>{}));
  EXPECT_FALSE(store.Exists("ZbP0.Trn"));

  platform::RandomFile file;
  ASSERT_TRUE(file.Open("C:ZbP0.Trn", data::kCategoryRecordLength).ok());
  // Department 2 owns records 11 to 20. Record 10 is the last of department 1 and must not appear,
  // while 15 lands at index 4. Records 12 to 14 lie unwritten inside the file and 16 to 20 past
  // its end; both give blank names.
  for (int record : {10, 11, 15}) {
    CategoryRecord category;
    category.name = "Cat " + std::to_string(record);
    ASSERT_TRUE(data::WriteCategory(file, record, category).ok());
  }
  file.Close();
  // The name in lower case finds the file that was created as ZbP0.Trn.
  ASSERT_TRUE(data::LoadCategoryNames("C:zbp0.trn", 2, &names).ok());
  EXPECT_EQ(names, (std::array<std::string, 10>{"Cat 11", "", "", "", "Cat 15"}));
}

}  // namespace

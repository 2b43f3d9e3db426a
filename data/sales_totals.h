// Department sales records: the store's running sales statistics per department
// and category, and the category names. Department d (1..10) and category c (1..10)
// share record (d - 1) x 10 + c in the cash totals file (file-table entry 18), the
// accrual totals file (entry 20) and the category file "ZbP0.Trn" (on the drive of
// entry 3). Ticket counts exist per department only: values 9-12 of the department's
// category-1 record.
//
// Records are read and written whole: a program that changes some values reads the
// record first and writes all of them back, so the values it did not change
// survive. A record past the end of its file reads as zeros and empty names, and
// is created by the first write; reading never creates a file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "data/file_location.h"
#include "data/record_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

constexpr int kCategoryCount = 10;

// Record of department 1..10 and category 1..10.
constexpr int SalesRecordNumber(int department, int category) {
  return (department - 1) * kCategoryCount + category;
}
// The record that holds the department's ticket counts.
constexpr int TicketCountRecordNumber(int department) {
  return SalesRecordNumber(department, 1);
}
// The records of the department's ten categories, category 1 first.
std::array<int, kCategoryCount> DepartmentSalesRecords(int department);
// Records 1, 11, ..., 91: the ticket counts of departments 1 to 10.
std::array<int, kCategoryCount> TicketCountRecords();

// Totals record (cash and accrual files alike). Layout: an item record
// (base/item_record.h) of twelve BcdReal values, 96 bytes from byte 0:
//   values  1- 4  sales (money, 2 decimals)  this week, this month, this year, last year
//   values  5- 8  pieces (whole numbers)     the same four periods
//   values  9-12  ticket counts              the same four periods (category-1 record only)
// Sales of 12.50 this week and nothing else: 42 12 50 00 00 00 00 00, then 88 zero
// bytes. Every value has its own 8 bytes, so one that is damaged (a half-byte above
// 9) leaves the others readable: it reads as 0 and keeps its bytes, which go back to
// disk unchanged until a new value is put in its place.
struct TotalsRecord {
  // A group's first value; the periods follow in the order this week, this month,
  // this year, last year.
  static constexpr int kSales = 0;
  static constexpr int kPieces = 4;
  static constexpr int kTicketCounts = 8;
  static constexpr int kPeriods = 4;
  std::array<base::BcdReal, 12> values;
  // The stored bytes of each damaged value; empty for a value read whole.
  std::array<std::string, 12> damaged;

  bool Damaged(size_t value) const { return !damaged[value].empty(); }
  // Puts a new value in place of what was there, damaged or not.
  void Set(size_t value, const base::BcdReal& number) {
    values[value] = number;
    damaged[value].clear();
  }

  friend bool operator==(const TotalsRecord&, const TotalsRecord&) = default;
};
constexpr int kTotalsRecordLength = ItemRecordLength(0, 0, 12, 0);

// A damaged value is no failure: it is marked in the record (TotalsRecord::damaged).
// On failure (the file cannot be read) *totals is unchanged.
platform::Status ReadTotals(const platform::RandomFile& file, int record, TotalsRecord* totals);
platform::Status WriteTotals(platform::RandomFile& file, int record, const TotalsRecord& totals);
// The given records (numbers[i] gets totals[i]) all or nothing, on the disk when it
// returns (data/record_save.h); nothing is written when one of them does not fit.
platform::Status SaveTotals(platform::RandomFile& file, std::span<const int> numbers,
                            std::span<const TotalsRecord> totals);
// Reads the given records of a totals file (cash or accrual), then closes it and
// takes it out of the file log. A missing file reads as zeros and is not created.
platform::Status LoadTotals(const FileLocation& totals_file, std::span<const int> records,
                            std::vector<TotalsRecord>* totals);

// Category record, file "ZbP0.Trn" of 48-byte records. Layout: an item record
// (base/item_record.h) of four items from byte 0:
//   item 1  text            (not used by the suite)
//   item 2  text            category name (shown in 20 characters)
//   item 3  16-bit integer
//   item 4  BcdReal
// 14 bytes with both texts empty, so a name may take up to 34 bytes. "Suits"
// alone: 00 00, 05 00 "Suits", 00 00, 8 zero bytes, then 29 zero bytes.
struct CategoryRecord {
  std::string item1;
  std::string name;  // item 2
  int16_t item3 = 0;
  base::BcdReal item4;

  friend bool operator==(const CategoryRecord&, const CategoryRecord&) = default;
};
constexpr int kCategoryRecordLength = 48;
constexpr std::string_view kCategoryFileName = "ZbP0.Trn";

// The category file: the drive of the price list's data path (entry 3) and
// "ZbP0.Trn", so "C:ZbPric.Dat" gives "C:ZbP0.Trn".
std::string CategoryFilePath(std::string_view price_list_data_path);

platform::Status ReadCategory(const platform::RandomFile& file, int record,
                              CategoryRecord* category);
platform::Status WriteCategory(platform::RandomFile& file, int record,
                               const CategoryRecord& category);
// The names of the department's ten categories (category 1 first), then the file
// is closed and taken out of the file log. A missing category file gives empty
// names and is not created.
platform::Status LoadCategoryNames(const std::string& category_path, int department,
                                   std::array<std::string, kCategoryCount>* names);

}  // namespace data

/*
 * Builds the key scripts that drive the editor, and reads or patches the store's files around a
 * run. A test prepares records, hands its keys to RunEditor and then compares TotalsNow with the
 * records it expected. The writers change the store directly, so they belong before the run whose
 * behaviour they prepare.
 */
#include "tests/dept_sales/dept_sales_fixture.h"

#include <numeric>

#include "data/department.h"
#include "tests/support/data_file.h"

namespace dept_sales_testing {

// The enum values double as the menu digits typed, so renumbering either enum changes which form
// opens.
std::string CategoryFormKeys(dept_sales::SalesBasis basis, dept_sales::TotalsKind kind,
                             const std::string& department_key) {
  return std::to_string(static_cast<int>(basis)) + std::to_string(static_cast<int>(kind)) +
         department_key;
}

std::string TicketCountsKeys(dept_sales::SalesBasis basis) {
  return std::to_string(static_cast<int>(basis)) + "3";
}

void DeptSalesTest::SetUp() {
  ProgramTest::SetUp();
  Install("E$ZEB");
}

ProgramRun DeptSalesTest::RunEditor(const std::string& keys) {
  return RunProgram(dept_sales::RunDepartmentSales, keys);
}

// A file shorter than 100 records still loads, with the absent ones as zeros, so record n is at
// index n - 1 whatever the file's size.
std::vector<data::TotalsRecord> DeptSalesTest::TotalsNow(const std::string& file) {
  std::vector<int> records(100);
  std::iota(records.begin(), records.end(), 1);
  std::vector<data::TotalsRecord> totals;
  EXPECT_TRUE(
      data::LoadTotals(testing_support::DataFile(file, kTotalsLength), records, &totals).ok());
  return totals;
}

void DeptSalesTest::WriteTotalsRecord(const std::string& file, int record,
                                      const data::TotalsRecord& totals) {
  platform::RandomFile open;
  ASSERT_TRUE(open.Open(file, kTotalsLength).ok());
  ASSERT_TRUE(data::WriteTotals(open, record, totals).ok());
}

void DeptSalesTest::KeepRecords(const std::string& file, int records, int length) {
  // A file already shorter stays as it is; 3 records of 128 bytes leave at most 384 bytes.
  store_.Write(file, store_.Read(file).substr(0, static_cast<size_t>(records * length)));
}

void DeptSalesTest::WriteDepartmentName(int department, const std::string& name) {
  platform::RandomFile open;
  ASSERT_TRUE(open.Open("ZbDept.Dat", 256).ok());
  data::DepartmentRecord record;
  // Read first, so that the record's other fields survive the new name.
  ASSERT_TRUE(data::ReadDepartment(open, department, &record).ok());
  record.name = name;
  ASSERT_TRUE(data::WriteDepartment(open, department, record).ok());
}

void DeptSalesTest::WriteCategoryName(int record, const std::string& name) {
  platform::RandomFile open;
  ASSERT_TRUE(open.Open(kCategoryFile, data::kCategoryRecordLength).ok());
  data::CategoryRecord category;
  ASSERT_TRUE(data::ReadCategory(open, record, &category).ok());
  category.name = name;
  ASSERT_TRUE(data::WriteCategory(open, record, category).ok());
}

}  // namespace dept_sales_testing

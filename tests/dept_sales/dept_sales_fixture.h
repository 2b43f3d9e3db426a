// The department sales editor's fixture: the shared program fixture (tests/support)
// with the menu installed to return to, a run of E$DPT1 with keys typed ahead, the
// key scripts that open its forms, and the totals files read back record by record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sales_totals.h"
#include "dept_sales/dept_sales.h"
#include "tests/support/program_fixture.h"

namespace dept_sales_testing {

using testing_support::kDown;
using testing_support::kPgDn;
using testing_support::kPgUp;
using testing_support::kRight;
using testing_support::kUp;
using testing_support::ProgramRun;
using testing_support::Times;

const std::string kEsc = "\x1b";
const std::string kTab = "\t";
const std::string kEnter = "\r";

constexpr char kCashFile[] = "ZbCsht.Dat";
constexpr char kAccrualFile[] = "ZbAcct.Dat";
constexpr char kCategoryFile[] = "ZbP0.Trn";
constexpr int kTotalsLength = 128;  // the demo store's record length

// The keys from the sales menu to a category form: basis, kind and the department
// key ("1" .. "9", "0" for department 10).
std::string CategoryFormKeys(dept_sales::SalesBasis basis, dept_sales::TotalsKind kind,
                             const std::string& department_key);
// The keys from the sales menu to the ticket counts form of a basis.
std::string TicketCountsKeys(dept_sales::SalesBasis basis);
// After a category form has been saved or discarded: the department list, the sales
// menu, then the menu program.
const std::string kLeaveFromList = kEsc + kEsc;
// After the ticket counts form: the sales menu, then the menu program.
const std::string kLeaveFromSalesMenu = kEsc;

class DeptSalesTest : public testing_support::ProgramTest {
 protected:
  void SetUp() override;

  // A run of E$DPT1 from its start-up with the keys typed ahead.
  ProgramRun RunEditor(const std::string& keys);

  // Records 1 to 100 of a totals file of the store as they are now.
  std::vector<data::TotalsRecord> TotalsNow(const std::string& file);
  void WriteTotalsRecord(const std::string& file, int record, const data::TotalsRecord& totals);
  // Cuts a file of the store to its first records of length bytes.
  void KeepRecords(const std::string& file, int records, int length);
  void WriteDepartmentName(int department, const std::string& name);
  void WriteCategoryName(int record, const std::string& name);
};

}  // namespace dept_sales_testing

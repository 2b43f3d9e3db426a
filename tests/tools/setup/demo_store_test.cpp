/*
 * Makes demo stores through CreateStore and reads their files back through the data layer,
 * checking that the same options give the same bytes, that stored totals agree with the records
 * behind them, and that the unusual cases worth demonstrating are present. The fixture makes a
 * fresh store for each of its tests and loads the file table, which gives the location of each
 * data file. Tests that walk an index call InKeyOrder first, then read records through the shared
 * data::DataFiles slot it opened. TearDown closes those slots, since they outlive the fixture. The
 * last test needs no finished store and works without the fixture.
 */
#include "tools/setup/demo_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/ar_transaction.h"
#include "data/credit_limit.h"
#include "data/customer.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/operator_list.h"
#include "data/sales_totals.h"
#include "data/store_format.h"
#include "data/transaction.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "tests/support/temp_store.h"
#include "tools/setup/store_setup.h"

namespace {

using base::BcdReal;

// The demo store made as zeb-setup --demo makes it, its file table loaded.
class DemoStoreTest : public ::testing::Test {
 protected:
  // The store has to be made first, because the file table loaded here is one of the files
  // CreateStore writes.
  void SetUp() override {
    tools::setup::StoreOptions options;
    options.demo = true;
    ASSERT_TRUE(tools::setup::CreateStore(store_.path(), options).ok());
    startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/false, table_);
  }
  // The index and data file slots are shared by the whole process, so one left open would still
  // refer to this test's store when the next test begins. Slot 1 holds customers, 2 the A/R lines
  // and 4 the transactions.
  void TearDown() override {
    for (int slot : {1, 2, 4}) {
      std::string close = "K";
      data::IndexPlain(close, slot);
      data::DataFiles[static_cast<size_t>(slot)].Close();
    }
  }

  // The records of an index in key order: key and record number.
  std::vector<std::pair<std::string, int>> InKeyOrder(int slot, int entry, int key_length) {
    // The slot stays open on return: callers use the record numbers to read from
    // data::DataFiles[slot].
    data::IndexOpen(slot, startup::ResolveFile(table_, entry));
    std::vector<std::pair<std::string, int>> entries;
    std::string letter = "F";
    // F fetches the first entry and N each one after it. The walk stops at the first result that
    // is not ok, whatever the reason, so callers check what they got, by its size or its contents.
    // Inside the loop, entry is the index result and hides the file table entry passed in.
    for (data::IndexResult entry = data::IndexWithKeyNumber(letter, "1", std::to_string(slot));
         entry.ok(); entry = data::IndexPlain(letter, slot)) {
      entries.emplace_back(data::IndexCurrentKey(entry, 1, key_length), entry.record);
      letter = "N";
    }
    return entries;
  }

  testing_support::TempStore store_;
  startup::FileTableContents table_;
};

TEST_F(DemoStoreTest, SameOptionsGiveTheSameBytes) {
  testing_support::TempStore other;
  tools::setup::StoreOptions options;
  options.demo = true;
  ASSERT_TRUE(tools::setup::CreateStore(other.path() + "/again", options).ok());
  options.customers = 40;
  ASSERT_TRUE(tools::setup::CreateStore(other.path() + "/fewer", options).ok());
  // Counted so that the comparison cannot pass merely because the directory held next to nothing.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store_.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(store_.Read(name), other.Read("again/" + name)) << name;
    ++files;
  }
  EXPECT_GT(files, 25);
  // A customer record takes 256 bytes, so 40 customers make a file of exactly 10240 bytes. The
  // departments must not change with the number of customers.
  EXPECT_EQ(other.Read("fewer/ZbCust.Mas").size(), 40u * 256u);
  EXPECT_EQ(other.Read("fewer/ZbDept.Dat"), store_.Read("ZbDept.Dat"));
}

TEST_F(DemoStoreTest, CustomersBalancesAddUpFromTheirTransactions) {
  std::vector<std::pair<std::string, int>> customers = InKeyOrder(1, startup::kCustomerFile, 10);
  std::vector<std::pair<std::string, int>> lines = InKeyOrder(2, startup::kArTransactionFile, 20);
  ASSERT_EQ(customers.size(), 150u);
  ASSERT_GT(lines.size(), 150u);

  std::map<std::string, std::vector<data::ArTransaction>> by_customer;
  std::set<std::string> kinds;
  std::set<int> charge_departments;
  for (const auto& [key, record] : lines) {
    data::ArTransaction line;
    ASSERT_TRUE(data::ReadArTransaction(data::DataFiles[2], record, &line).ok());
    // The 20-character key of an A/R line begins with the 10-character key of its customer, which
    // is what joins the two files here.
    by_customer[key.substr(0, 10)].push_back(line);
    kinds.insert(line.kind);
    if (line.kind == data::kArCharge) {
      EXPECT_GE(line.department, 0);
      EXPECT_LE(line.department, 9);
      charge_departments.insert(line.department);
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_GT(charge_departments.size(), 5u);

  std::map<std::string, int> seen;
  const data::FileLocation limits = startup::ResolveFile(table_, startup::kCreditLimitFile);
  for (const auto& [key, record] : customers) {
    data::CustomerRecord c;
    ASSERT_TRUE(data::ReadCustomer(data::DataFiles[1], record, &c).ok());
    EXPECT_EQ(data::CustomerKey(c.code), key);
    BcdReal payments, charges, finance;
    // A customer without lines gets an empty list from the map, so its stored payments, charges
    // and finance charge must all be zero.
    for (const data::ArTransaction& line : by_customer[key]) {
      // Payments and credit memos both count as payments, with their two amounts added together.
      // Finance charges are summed apart, and the remaining kinds count as charges.
      if (line.kind == data::kArPayment || line.kind == data::kArCreditMemo) {
        payments += line.first_amount + line.amount;
      } else if (line.kind == data::kArFinanceCharge) {
        finance += line.amount;
      } else {
        charges += line.amount;
      }
    }
    EXPECT_EQ(c.payments, payments) << key;
    EXPECT_EQ(c.charges, charges) << key;
    EXPECT_EQ(c.finance_charge, finance) << key;
    // For example, a previous balance of 100 with payments of 30, charges of 20 and a finance
    // charge of 1 must leave 91.
    EXPECT_EQ(c.balance, c.previous_balance - c.payments + c.charges + c.finance_charge) << key;
    EXPECT_EQ(c.previous_balance, c.age1 + c.age2 + c.age3) << key;
    BcdReal limit;
    EXPECT_TRUE(data::LookupCreditLimit(limits, c.credit_limit_code, &limit).ok());

    // From here on each customer is tallied under every case it shows, and one customer may count
    // for several. The checks after the loop need each wanted case at least once.
    seen[c.type == "A" ? "account" : "cash"]++;
    if (c.type == "A") seen["cycle " + c.billing_cycle]++;
    if (c.type == "A" && c.payments == 0 && c.previous_balance > 0) seen["past due"]++;
    if (c.balance < 0) seen["credit balance"]++;
    // A balance equal to the limit is not over it.
    if (c.type == "A" && limit < c.balance) seen["over limit"]++;
    if (limit == 999999) seen["no limit"]++;
    seen["finance " + c.finance_charges]++;
    // Only codes made wholly of digits are tallied, by length: a code of seven digits counts under
    // "7 digits", while a letter or blank anywhere keeps it out.
    if (c.code.find_first_not_of("0123456789") == std::string::npos)
      seen[std::to_string(c.code.size()) + " digits"]++;
    if (services::TrimBlanks(c.code) == "BAKER") seen["letters"]++;
    if (c.type == "A" && c.last_roll_date.empty()) seen["no roll date"]++;
    if (c.type == "A" && c.last_payment_date.empty()) seen["no payment date"]++;
    if (c.status != "O") seen["deleted"]++;
    if (c.type == "A" && by_customer[key].empty()) seen["no activity"]++;
    if (by_customer[key].size() == 3) seen["three lines"]++;
  }
  EXPECT_GT(seen["account"], 60);
  EXPECT_GT(seen["cash"], 30);
  for (const char* wanted :
       {"cycle 1", "cycle 2", "cycle 3", "cycle 4", "past due", "credit balance", "over limit",
        "no limit", "finance Y", "finance N", "7 digits", "10 digits", "letters", "no roll date",
        "no payment date", "deleted", "no activity", "three lines"}) {
    // A case that was never tallied reads as 0 here, so it fails under its own name.
    EXPECT_GT(seen[wanted], 0) << wanted;
  }
}

TEST_F(DemoStoreTest, DepartmentsCategoriesAndAYearOfTotals) {
  data::DepartmentNames names;
  ASSERT_TRUE(
      data::LoadDepartmentNames(startup::ResolveFile(table_, startup::kDepartmentFile), &names)
          .ok());
  for (int d = 1; d <= 10; ++d) {
    EXPECT_FALSE(names.Of(d).empty()) << d;
    std::array<std::string, 10> categories;
    ASSERT_TRUE(
        data::LoadCategoryNames(
            data::CategoryFilePath(startup::ResolveFile(table_, startup::kPriceListFile).data_path),
            d, &categories)
            .ok());
    for (const std::string& category : categories) {
      EXPECT_FALSE(category.empty()) << d;
      EXPECT_LE(category.size(), 20u) << category;
    }
  }

  std::vector<int> all(100);
  // Record numbers start at 1 and the loaded totals at index 0, so record r is found at r - 1.
  for (int r = 1; r <= 100; ++r) all[static_cast<size_t>(r - 1)] = r;
  std::vector<data::TotalsRecord> cash, accrual;
  ASSERT_TRUE(
      data::LoadTotals(startup::ResolveFile(table_, startup::kCashTotalsFile), all, &cash).ok());
  ASSERT_TRUE(
      data::LoadTotals(startup::ResolveFile(table_, startup::kAccrualTotalsFile), all, &accrual)
          .ok());
  for (int r = 1; r <= 100; ++r) {
    const data::TotalsRecord& on_cash = cash[static_cast<size_t>(r - 1)];
    const data::TotalsRecord& on_accrual = accrual[static_cast<size_t>(r - 1)];
    // The 100 records run in tens, one for each category of a department, so records 1, 11, 21 and
    // so on to 91 are the first categories.
    bool category_1 = r % 10 == 1;
    // The twelve values form three groups of four: sales from 0, pieces from 4 and tickets from 8.
    for (size_t v = 0; v < 12; ++v) {
      EXPECT_LE(on_cash.values[v], on_accrual.values[v]) << r << " " << v;
      EXPECT_GE(on_cash.values[v], 0);
      // Rounding must change nothing: 12.34 passes as sales, while 12.345 would fail, as would 2.5
      // pieces.
      BcdReal decimals = on_accrual.values[v].Round(v < 4 ? 2 : 0);
      EXPECT_EQ(on_accrual.values[v], decimals) << "cents for sales, whole pieces and tickets";
      // Tickets are kept under the first category alone. With accrual at zero, the two checks
      // above hold the cash value at zero too.
      if (v >= 8 && !category_1) {
        EXPECT_EQ(on_accrual.values[v], 0) << r << " " << v;
      }
    }
    // The ticket group is added for first categories only, since elsewhere it is zero and would
    // fail the check for a value above zero.
    std::vector<size_t> groups = {0, 4};
    if (category_1) groups.push_back(8);
    for (const data::TotalsRecord* totals : {&on_cash, &on_accrual}) {
      for (size_t group : groups) {
        EXPECT_GT(totals->values[group], 0) << r << " " << group;
        // This week, this month, this year so far: each at least the one before.
        EXPECT_LE(totals->values[group], totals->values[group + 1]) << r;
        EXPECT_LE(totals->values[group + 1], totals->values[group + 2]) << r;
      }
    }
  }
}

TEST_F(DemoStoreTest, OperatorsAndTodaysTransactionsOfEveryTypeButVoids) {
  data::OperatorList operators;
  ASSERT_TRUE(data::ReadOperatorList(startup::ResolveFile(table_, startup::kOperatorFile).data_path,
                                     &operators)
                  .ok());
  int unused = 0;
  // An entry whose number is 0 is an unused place in the list. Some must be free, but not 40 or
  // more.
  for (const data::OperatorEntry& entry : operators.entries) unused += entry.number == 0;
  EXPECT_GT(unused, 0);
  EXPECT_LT(unused, 40);

  std::map<char, std::vector<data::TransactionRecord>> by_type;
  for (const auto& [key, record] : InKeyOrder(4, startup::kTransactionFile, 12)) {
    data::TransactionRecord t;
    ASSERT_TRUE(data::ReadTransaction(data::DataFiles[4], record, &t).ok());
    // The first character of the key is the transaction's type. Building the key again from that
    // type and the record's ticket shows that the index entry points at the right record.
    EXPECT_EQ(key, data::TransactionKey(key[0], t.ticket));
    by_type[key[0]].push_back(t);
  }
  std::set<char> types;
  bool thirteen_of_one = false;
  int operator_zero = 0, unknown_operator = 0;
  for (const auto& [type, list] : by_type) {
    types.insert(type);
    std::set<int> departments;
    for (const data::TransactionRecord& t : list) {
      departments.insert(t.department);
      operator_zero += t.operator_number == 0;
      // Operator 0 is counted apart, so this finds only numbers that were entered but are not in
      // the operator list.
      unknown_operator += t.operator_number != 0 && operators.Find(t.operator_number) == nullptr;
      EXPECT_GT(t.pieces, 0);
    }
    // Looks for a type with exactly 13 transactions, all in a single department. One such type is
    // enough.
    thirteen_of_one |= list.size() == 13 && departments.size() == 1;
    if (type == data::kDropInType) {
      EXPECT_GT(list.size(), 13u);
      EXPECT_GT(departments.size(), 2u);
    }
  }
  // The sets must be equal, so an extra type fails as well as a missing one.
  EXPECT_EQ(types, (std::set<char>{'1', '2', '3', '4', '6', '8'}));
  EXPECT_TRUE(thirteen_of_one);
  EXPECT_GT(operator_zero, 0);
  EXPECT_GT(unknown_operator, 0);
}

TEST(DemoStoreOptions, CustomerCountOutsideTheIndexIsRefusedBeforeAnythingIsWritten) {
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  // Tries a count below the range and one just above it. The exact message shows that the count
  // was the reason for the refusal, and the absent station file that it came before that file was
  // written.
  for (int customers : {-1, data::store::kMostRecords + 1}) {
    options.customers = customers;
    platform::Status status = tools::setup::CreateStore(store.path() + "/bad", options);
    EXPECT_EQ(status.message(), "The number of demo customers must be from 1 to 32766");
    EXPECT_FALSE(store.Exists(std::string("bad/") + data::store::kStationFile));
  }
}

}  // namespace

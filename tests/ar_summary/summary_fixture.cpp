/*
 * Builds the small customer and A/R store that the account summary tests print from, and runs the
 * program or its printing alone on it. Adding a key to an index yields a record number, and the
 * record is then written at that number, so the order of the list decides the numbers that a sort
 * output may name. A test fills the files, writes a sort output for station 1, prints, and reads
 * the report back from a file in the store. The two file slots are shared by the filling and the
 * printing, so each closes them when it is through.
 */
#include "tests/ar_summary/summary_fixture.h"

#include <cstdlib>

#include "base/byte_order.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/indexkit/create.h"
#include "data/printer_texts.h"
#include "data/store_format.h"
#include "platform/files/files.h"
#include "startup/file_table.h"
#include "toolkit/keys.h"

namespace ar_summary_testing {
namespace {

using ar_summary::kArSlot;
using ar_summary::kCustomerSlot;

// Closes the index and then the data file of each slot, so that the next IndexOpen on the same
// slots starts afresh; a test may print several times.
void CloseSlots() {
  for (int slot : {kCustomerSlot, kArSlot}) {
    std::string close = "K";
    data::IndexPlain(close, slot);
    data::DataFiles[static_cast<size_t>(slot)].Close();
  }
}

// An empty data file with an empty index, as a new store has them.
void MakeEmpty(const data::FileLocation& file, int key_length) {
  // A failed ASSERT leaves this function only: the caller goes on, with the test marked as failed.
  ASSERT_TRUE(platform::WriteWholeFile(file.data_path, "").ok());
  ASSERT_TRUE(data::indexkit::CreateIndex(file.index_path, key_length, 1, 'A').ok());
}

// Returns the record number at which the caller must write the data. The check is an EXPECT
// because an ASSERT cannot stand in a function that returns a value.
int AddKey(int slot, const std::string& key) {
  std::string insert = "I";
  data::IndexResult added = data::IndexKeyed(insert, slot, key);
  EXPECT_EQ(added.status, 0) << key;
  return added.record;
}

}  // namespace

data::CustomerRecord AccountCustomer(const std::string& code, const std::string& name,
                                     const std::string& name2) {
  data::CustomerRecord c;
  c.status = "O";
  c.code = code;
  c.name = name;
  c.name2 = name2;
  c.type = "A";
  // Given without padding; a cycle choice of " 1" still selects it.
  c.billing_cycle = "1";
  c.branch = "01";
  c.terms_code = "30";
  c.message_code = "1";
  c.finance_charges = "Y";
  // Prints as a limit of $999999.00 in the detail lines, without a record of the credit limit file
  // being needed.
  c.credit_limit_code = "0";
  return c;
}

// A payment (kind 1) prints its two amounts as one negative figure: 20 and 5 give -25.00. The
// amounts are parsed from decimal text, so 1.50 is held exactly.
data::ArTransaction Line(const std::string& kind, const std::string& date,
                         const std::string& reference, const std::string& amount,
                         const std::string& first_amount, int department) {
  data::ArTransaction t;
  t.branch = "01";
  t.kind = kind;
  t.date = date;
  t.reference = reference;
  t.amount = base::BcdReal::Parse(amount);
  t.first_amount = base::BcdReal::Parse(first_amount);
  t.department = static_cast<int16_t>(department);
  return t;
}

// Record numbers 1 to 5 of the test's customer master.
std::vector<FixtureCustomer> FixtureCustomers() {
  FixtureCustomer able{AccountCustomer("5550001", "Able", "Anna"), {}};
  // A balance carried over with no payment against it gets the PAYMENT PAST DUE line, and having
  // no transactions gets the NO ACTIVITY line.
  able.record.age1 = able.record.previous_balance = able.record.balance = 100;
  able.record.last_roll_date = "030126";

  // Payments printed negative: 25 and 0, 5 and 20; a charge in department 7, whose
  // name is cut to its field. Credit limit record 5 of the demo (100.00), less than
  // the balance.
  FixtureCustomer baker{
      AccountCustomer("5550002", "Baker", "Ben"),
      {Line("1", "030226", "CHK 101", "25"), Line("1", "030526", "CHK 102", "20", "5"),
       Line("4", "030826", "T1001", "25", "0", 6)}};
  data::CustomerRecord& b = baker.record;
  // The figures agree with each other: 200 - 50 + 25 = 175, which is also 150 + 25 over the two
  // ages.
  b.age1 = 150;
  b.age2 = 25;
  b.previous_balance = 200;
  b.payments = 50;
  b.charges = 25;
  b.balance = 175;
  // With a limit of 100.00 and a balance of 175 the available credit prints as -$75.00.
  b.credit_limit_code = " 5";
  b.message_code = "2";
  b.last_roll_date = "021426";
  b.last_payment_date = "030526";

  FixtureCustomer cole{AccountCustomer("5550003", "Cole", "Cara"),
                       {Line("4", "030726", "T1000", "10", "0", 0)}};
  // The printing for cycle 1 leaves this customer out even when the sort output lists the record.
  cole.record.billing_cycle = "2";
  cole.record.age1 = cole.record.charges = cole.record.balance = 10;

  // An alphabetic code, amounts too wide for their pictures, a department the store
  // does not have and a kind without a name.
  FixtureCustomer dunn{
      AccountCustomer("ABCDE", "Dunn", "Dora"),
      {Line("5", "030926", "FIN CHG", "1.50"), Line("4", "031026", "T1002", "5", "0", 12),
       Line("9", "031126", "ADJ", "2")}};
  data::CustomerRecord& d = dunn.record;
  // Prints as %1234568: rounded to whole units, with a percent sign in front.
  d.age1 = d.previous_balance = d.balance = base::BcdReal::Parse("1234567.50");
  d.finance_charge = base::BcdReal::Parse("1.50");

  // Deleted after the sort listed him.
  FixtureCustomer eve{AccountCustomer("5550005", "Eve", "Ezra"), {Line("4", "030326", "T9", "9")}};
  // The key still goes into the index, so record 5 exists and can be listed; the status alone
  // keeps it out of the report.
  eve.record.status = "D";
  eve.record.balance = 9;
  able.record.zip_code = "62799";
  baker.record.zip_code = "62788";
  cole.record.zip_code = "62777";
  dunn.record.zip_code = "62766";
  eve.record.zip_code = "62755";
  // This order fixes the record numbers 1 to 5, which the sort outputs of the tests refer to.
  return {able, baker, cole, dunn, eve};
}

void SummaryTest::SetUp() {
  ProgramTest::SetUp();
  // Kept in a member because a test also locks this same path from another process.
  report_path_ = store_.path() + "/report.prn";
  setenv("ZEB_PRINTER", report_path_.c_str(), 1);
}

void SummaryTest::TearDown() {
  // The environment belongs to the whole test process, so the setting must not last into the next
  // test.
  unsetenv("ZEB_PRINTER");
  ProgramTest::TearDown();
}

void SummaryTest::WriteCustomers(const std::vector<FixtureCustomer>& customers) {
  // The table must be loaded before any file can be resolved from it.
  startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/false, state_.file_table);
  data::FileLocation master = startup::ResolveFile(state_.file_table, startup::kCustomerFile);
  data::FileLocation transactions =
      startup::ResolveFile(state_.file_table, startup::kArTransactionFile);
  // Both files are emptied before they are opened, so that the slots start on the new indexes and
  // numbering begins at 1.
  MakeEmpty(master, data::kCustomerCodeWidth);
  MakeEmpty(transactions, data::kArTransactionKeyLength);
  data::IndexOpen(kCustomerSlot, master);
  data::IndexOpen(kArSlot, transactions);
  for (const FixtureCustomer& customer : customers) {
    const data::CustomerRecord& c = customer.record;
    int record = AddKey(kCustomerSlot, data::CustomerKey(c.code));
    ASSERT_TRUE(data::WriteCustomer(data::DataFiles[kCustomerSlot], record, c).ok());
    for (size_t n = 0; n < customer.lines.size(); ++n) {
      const data::ArTransaction& line = customer.lines[n];
      // The sequence number runs through the customer's whole list and does not start again at a
      // new date: Baker's lines get 1, 2 and 3. Record numbers run on across customers, so Baker
      // has A/R records 1 to 3, Cole 4, Dunn 5 to 7 and Eve 8.
      record = AddKey(kArSlot, data::ArTransactionKey(c.code, line.date, static_cast<int>(n + 1)));
      ASSERT_TRUE(data::WriteArTransaction(data::DataFiles[kArSlot], record, line).ok());
    }
  }
  CloseSlots();
}

void SummaryTest::WriteSortOutput(const std::vector<uint16_t>& records) {
  std::string bytes;
  for (uint16_t record : records) {
    uint8_t two[2];
    base::PutLittle16(two, record);
    bytes.append(reinterpret_cast<const char*>(two), 2);
  }
  // Station 1's name, the same one that PrintOnly passes to the printing.
  store_.Write("TSAC1.1", bytes);
}

ProgramRun SummaryTest::RunSummary(const std::string& keys) {
  return RunProgram(ar_summary::RunAccountSummary, keys);
}

Printed SummaryTest::PrintOnly(const ar_summary::ReportChoices& choices, uint16_t count,
                               int printer_type, const std::string& keys,
                               std::vector<std::string>* frames) {
  Printed printed;
  printed.run = RunProgram(
      [&](startup::ProgramState& state) {
        if (frames != nullptr) {
          // The hook adds to the caller's vector, which must outlive the run.
          backend_->SetPresentHook([frames](const platform::VideoBuffer& video) {
            frames->push_back(video.RowText(22) + "\n" + video.RowText(25));
          });
        }
        toolkit::LoadKeyTables(data::store::kKeyFile);  // for the notices that wait for Esc
        state.printer_texts = data::TextsFor(printer_type);
        data::DepartmentNames departments;
        data::LoadDepartmentNames(startup::ResolveFile(state_.file_table, startup::kDepartmentFile),
                                  &departments);
        data::IndexOpen(kCustomerSlot,
                        startup::ResolveFile(state_.file_table, startup::kCustomerFile));
        data::IndexOpen(kArSlot,
                        startup::ResolveFile(state_.file_table, startup::kArTransactionFile));
        printed.done =
            ar_summary::PrintAccountSummary(state, choices, "C:TSAC1.1", count, departments);
        // Reached whether or not the report was finished, so a test can print again after giving
        // up.
        CloseSlots();
      },
      keys);
  return printed;
}

std::string SummaryTest::Report() {
  return store_.Read("report.prn");
}

std::vector<std::string> SummaryTest::ReportLines() {
  std::string report = Report();
  std::vector<std::string> lines;
  size_t start = 0;
  // Each step passes over the two bytes of CR LF, and an empty line in the report gives an empty
  // string. A form feed followed by CR LF at the end gives a last line of just the form feed.
  for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  if (start < report.size()) lines.push_back(report.substr(start));
  return lines;
}

}  // namespace ar_summary_testing

// The account summary, headless, on a store of 30,000 account customers and 32,766
// A/R transactions: everyone, by name, with detail.
//   (a) The whole report as E$ACS1 makes it (the sort kit, then each customer read
//       by record number, his credit limit looked up, his transactions found through
//       the A/R index) against the same report computed with SQLite: the customers
//       and the transactions as two tables of one database (the five credit limits
//       joined in), one ORDER BY for the customers and one prepared statement per
//       customer for his transactions, both writing the same text through the same
//       report writer and printer destination. Goal: at most 1.0. Printed too: the
//       report against one plain read of the three files it reads (customer master,
//       A/R transactions and their index).
//       The sides take turns, one run each per round (report, SQLite, plain read);
//       the figures are the per-round ratios. The same again on a store of 1,000
//       customers, where opening the files weighs more: goal at most 1.3.
//   (c) Peak memory of a process printing the report, at 30,000 customers less at
//       1,000, per additional customer. Goal: at most 64 bytes.
// The sort kit alone, goal (b), is bench_sort.
// For profiling: `bench_report --store DIR N` leaves a store of N customers in DIR,
// `bench_report --profile DIR TIMES` prints its report that many times.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ar_summary/ar_summary.h"
#include "bench/rounds.h"
#include "bench/sqlite_database.h"
#include "data/ar_transaction.h"
#include "data/credit_limit.h"
#include "data/customer.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/printer_texts.h"
#include "data/sortkit/sort_kit.h"
#include "data/store_format.h"
#include "platform/files/files.h"
#include "platform/locks/program_lock.h"
#include "platform/printer/printer.h"
#include "platform/settings/clock.h"
#include "platform/settings/settings.h"
#include "platform/terminal/headless.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "tools/setup/store_setup.h"

namespace {

using base::BcdReal;

constexpr int kCustomers = 30000;
constexpr int kSmallStore = 1000;
constexpr int kTransactions = 32766;
constexpr int kRounds = 7;
using ar_summary::kArSlot;
using ar_summary::kCustomerSlot;
constexpr double kBytesPerCustomerGoal = 64;
// Start-up and the index opens weigh more in a small store's report.
constexpr double kSmallGoal = 1.3;

const ar_summary::ReportChoices kChoices{.print_everyone = true, .print_detail = true};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_report: %s\n", what.c_str());
  std::exit(1);
}

// What start-up makes for the report, and the file table of the store the
// benchmark makes; one run of this process is one program's run.
startup::ProgramState& State() {
  static startup::ProgramState state;
  return state;
}

void Check(const platform::Status& status) {
  if (!status.ok()) Fail(status.message());
}

// --- The store ----------------------------------------------------------------

constexpr std::array<const char*, 16> kSurnames = {
    "Garcia", "Smith", "Johnson", "Nguyen", "Brown", "Miller", "Davis",  "Wilson",
    "Lee",    "Perez", "Clark",   "Lewis",  "Young", "Allen",  "Wright", "Baker"};
constexpr std::array<const char*, 12> kGivenNames = {"Maria", "James", "Linda", "Robert",
                                                     "Susan", "David", "Karen", "Joseph",
                                                     "Nancy", "Lisa",  "Paul",  "Carol"};

BcdReal Cents(int cents) {
  return BcdReal(cents) / BcdReal(100);
}

void AddKey(int slot, const std::string& key, int* record) {
  std::string insert = "I";
  data::IndexResult added = data::IndexKeyed(insert, slot, key);
  if (!added.ok()) Fail("the index refused " + key);
  *record = added.record;
}

void CloseSlots() {
  for (int slot : {kCustomerSlot, kArSlot}) {
    std::string close = "K";
    data::IndexPlain(close, slot);
    data::DataFiles[slot].Close();
  }
}

// A new store in directory, filled with customers account customers and their
// share of the transactions, written through the record writers and the index kit.
void MakeStore(const std::string& directory, int customers) {
  tools::setup::StoreOptions options;
  options.stations = 1;
  options.manager_password = "MANAGER";
  options.comptroller_password = "OWNER";
  Check(tools::setup::CreateStore(directory, options));
  std::filesystem::current_path(directory);
  startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/false, State().file_table);

  const std::array<const char*, 10> departments = {
      "Dry Cleaning", "Shirt Laundry", "Wash & Fold", "Alterations", "Leather & Suede",
      "Household",    "Wedding",       "Press Only",  "Storage",     "Shoe Repair"};
  data::FileLocation file = startup::ResolveFile(State().file_table, startup::kDepartmentFile);
  platform::RandomFile department_file;
  Check(data::OpenToWrite(file.data_path, file.record_length, &department_file));
  for (int d = 1; d <= 10; ++d) {
    data::DepartmentRecord department;
    department.name = departments[static_cast<size_t>(d - 1)];
    Check(data::WriteDepartment(department_file, d, department));
  }
  department_file.Close();
  file = startup::ResolveFile(State().file_table, startup::kCreditLimitFile);
  platform::RandomFile limits;
  Check(data::OpenToWrite(file.data_path, file.record_length, &limits));
  for (int n = 1; n <= 5; ++n) {
    Check(data::WriteCreditLimit(limits, n, {"Limit", BcdReal(n * 500LL), "", ""}));
  }
  limits.Close();

  std::mt19937 random(static_cast<unsigned>(customers));
  auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  data::IndexOpen(kCustomerSlot, startup::ResolveFile(State().file_table, startup::kCustomerFile));
  data::IndexOpen(kArSlot, startup::ResolveFile(State().file_table, startup::kArTransactionFile));
  const int transactions =
      static_cast<int>(static_cast<long long>(kTransactions) * customers / kCustomers);
  int written = 0;
  for (int i = 0; i < customers; ++i) {
    data::CustomerRecord c;
    c.status = "O";
    c.type = "A";
    c.code = std::to_string(2000000000LL + static_cast<long long>(i) * 7919 % 8000000000LL);
    c.name = kSurnames[static_cast<size_t>(between(0, kSurnames.size() - 1))];
    c.name2 = kGivenNames[static_cast<size_t>(between(0, kGivenNames.size() - 1))];
    c.zip_code = std::to_string(62700 + between(0, 99));
    c.billing_cycle = std::to_string(between(1, 4));
    c.branch = "01";
    c.terms_code = "30";
    c.message_code = "1";
    c.finance_charges = between(0, 1) ? "Y" : "N";
    c.credit_limit_code = std::to_string(between(0, 5));
    c.last_roll_date = "091925";
    c.last_payment_date = "092125";
    c.previous_balance = Cents(between(0, 50000));
    c.payments = Cents(between(0, 20000));
    c.charges = Cents(between(0, 30000));
    c.balance = c.previous_balance - c.payments + c.charges;
    c.age1 = c.balance;
    int record = 0;
    AddKey(kCustomerSlot, data::CustomerKey(c.code), &record);
    Check(data::WriteCustomer(data::DataFiles[kCustomerSlot], record, c));
    // The transactions spread over the customers in turn, one or two each.
    int until = static_cast<int>(static_cast<long long>(transactions) * (i + 1) / customers);
    for (int n = 1; written < until; ++n, ++written) {
      data::ArTransaction t;
      t.branch = "01";
      t.kind = std::to_string(written % 5 + 1);
      t.date = "09" + std::to_string(20 + n) + "25";
      t.department = static_cast<int16_t>(written % 10);
      t.reference = "T" + std::to_string(1000 + written % 9000);
      t.amount = Cents(between(100, 20000));
      AddKey(kArSlot, data::ArTransactionKey(c.code, t.date, n), &record);
      Check(data::WriteArTransaction(data::DataFiles[kArSlot], record, t));
    }
  }
  CloseSlots();
}

// --- The report as E$ACS1 prints it ------------------------------------------

// Start-up as a program runs it, on the headless screen, with a fixed clock so that
// every report has the same header.
void StartHeadless() {
  platform::InstallHeadless();
  platform::FixClock(std::time_t{1773482400});
  startup::RunStartup(State());
  State().printer_texts = data::TextsFor(1);
}

data::DepartmentNames Departments() {
  data::DepartmentNames names;
  Check(data::LoadDepartmentNames(
      startup::ResolveFile(State().file_table, startup::kDepartmentFile), &names));
  return names;
}

void KitReport(const data::DepartmentNames& departments) {
  data::IndexOpen(kCustomerSlot, startup::ResolveFile(State().file_table, startup::kCustomerFile));
  data::IndexOpen(kArSlot, startup::ResolveFile(State().file_table, startup::kArTransactionFile));
  const data::FileLocation master =
      startup::ResolveFile(State().file_table, startup::kCustomerFile);
  const std::string sort_path = ar_summary::SortFilePath(master, 1);
  uint16_t count = 0;
  Check(data::sortkit::RunSort(
      ar_summary::SortRequest(ar_summary::SortOrder::kName, kChoices, master, sort_path, 1),
      &count));
  if (!ar_summary::PrintAccountSummary(State(), kChoices, sort_path, count, departments)) {
    Fail("the report was not printed");
  }
  Check(platform::RemoveFile(sort_path));
  CloseSlots();
}

// --- The same report with SQLite -----------------------------------------------

// A connection to the report's database, set up as an expert would; the flushes
// follow ZEB_SYNC as the kit's do (the report only reads, but a store would be run
// with the one setting).
class Database : public bench::SqliteDatabase {
 public:
  explicit Database(const std::string& path) : SqliteDatabase(path, "bench_report") {
    ExpertSetUp();
    bool flush = true;
    Check(platform::SyncSetting(&flush));
    Exec(flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  }
};

void Bind(sqlite3_stmt* statement, int column, const std::string& text) {
  sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

std::string Column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

BcdReal Money(sqlite3_stmt* statement, int column) {
  return Cents(sqlite3_column_int(statement, column));
}

int CentsOf(const BcdReal& amount) {
  return (amount * 100).ToInt();
}

// The customers and transactions as the report reads them, in one database.
void MakeDatabase(const std::string& path) {
  std::filesystem::remove(path);
  Database db(path);
  db.Exec(
      "CREATE TABLE customers (record INTEGER PRIMARY KEY, status TEXT, code TEXT, name TEXT, "
      "name2 TEXT, name_key BLOB, type TEXT, cycle TEXT, branch TEXT, terms TEXT, message TEXT, "
      "finance TEXT, limit_code TEXT, limit_record INTEGER, roll_date TEXT, payment_date TEXT, "
      "age1 INTEGER, age2 INTEGER, age3 INTEGER, previous INTEGER, payments INTEGER, "
      "charges INTEGER, finance_charge INTEGER, balance INTEGER)");
  db.Exec("CREATE INDEX customers_by_name ON customers (name_key, record)");
  db.Exec("CREATE TABLE credit_limits (record INTEGER PRIMARY KEY, amount INTEGER)");
  db.Exec(
      "CREATE TABLE transactions (code TEXT, key TEXT, branch TEXT, kind TEXT, date TEXT, "
      "department INTEGER, reference TEXT, first_amount INTEGER, amount INTEGER, "
      "PRIMARY KEY (code, key)) WITHOUT ROWID");
  db.Exec("BEGIN");
  const data::FileLocation master =
      startup::ResolveFile(State().file_table, startup::kCustomerFile);
  const data::FileLocation credit =
      startup::ResolveFile(State().file_table, startup::kCreditLimitFile);
  platform::RandomFile customers;
  Check(customers.OpenExisting(master.data_path, master.record_length));
  sqlite3_stmt* add_customer = db.Prepare(
      "INSERT INTO customers VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
      "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)");
  long long size = 0;
  customers.Size(&size);
  for (int r = 1; r <= size / master.record_length; ++r) {
    data::CustomerRecord c;
    Check(data::ReadCustomer(customers, r, &c));
    std::string bytes;
    Check(customers.Read(r, &bytes));
    sqlite3_reset(add_customer);
    sqlite3_bind_int(add_customer, 1, r);
    int column = 2;
    for (const std::string* text : {&c.status, &c.code, &c.name, &c.name2}) {
      Bind(add_customer, column++, *text);
    }
    sqlite3_bind_blob(add_customer, column++, bytes.data() + 11, 45, SQLITE_TRANSIENT);
    for (const std::string* text : {&c.type, &c.billing_cycle, &c.branch, &c.terms_code,
                                    &c.message_code, &c.finance_charges, &c.credit_limit_code}) {
      Bind(add_customer, column++, *text);
    }
    sqlite3_bind_int(add_customer, column++,
                     BcdReal::Parse(services::TrimBlanks(c.credit_limit_code)).ToInt());
    Bind(add_customer, column++, c.last_roll_date);
    Bind(add_customer, column++, c.last_payment_date);
    for (const BcdReal* amount : {&c.age1, &c.age2, &c.age3, &c.previous_balance, &c.payments,
                                  &c.charges, &c.finance_charge, &c.balance}) {
      sqlite3_bind_int(add_customer, column++, CentsOf(*amount));
    }
    if (sqlite3_step(add_customer) != SQLITE_DONE) Fail("insert of a customer");
  }
  sqlite3_finalize(add_customer);
  sqlite3_stmt* add_limit = db.Prepare("INSERT INTO credit_limits VALUES (?1, ?2)");
  for (int n = 1; n <= 5; ++n) {
    BcdReal limit;
    Check(data::LookupCreditLimit(credit, std::to_string(n), &limit));
    sqlite3_reset(add_limit);
    sqlite3_bind_int(add_limit, 1, n);
    sqlite3_bind_int(add_limit, 2, CentsOf(limit));
    if (sqlite3_step(add_limit) != SQLITE_DONE) Fail("insert of a credit limit");
  }
  sqlite3_finalize(add_limit);

  // The transactions in key order, as the A/R index holds them.
  data::IndexOpen(kArSlot, startup::ResolveFile(State().file_table, startup::kArTransactionFile));
  sqlite3_stmt* add_line = db.Prepare(
      "INSERT INTO transactions (key, code, branch, kind, date, department, "
      "reference, first_amount, amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  std::string first = "F";
  for (data::IndexResult entry = data::IndexWithKeyNumber(first, "1", std::to_string(kArSlot));
       entry.ok();) {
    std::string key = data::IndexCurrentKey(entry, 1, data::kArTransactionKeyLength);
    data::ArTransaction t;
    Check(data::ReadArTransaction(data::DataFiles[kArSlot], entry.record, &t));
    sqlite3_reset(add_line);
    Bind(add_line, 1, key);
    Bind(add_line, 2, key.substr(0, data::kCustomerCodeWidth));
    Bind(add_line, 3, t.branch);
    Bind(add_line, 4, t.kind);
    Bind(add_line, 5, t.date);
    sqlite3_bind_int(add_line, 6, t.department);
    Bind(add_line, 7, t.reference);
    sqlite3_bind_int(add_line, 8, CentsOf(t.first_amount));
    sqlite3_bind_int(add_line, 9, CentsOf(t.amount));
    if (sqlite3_step(add_line) != SQLITE_DONE) Fail("insert of a transaction");
    std::string next = "N";
    entry = data::IndexPlain(next, kArSlot);
  }
  sqlite3_finalize(add_line);
  std::string close = "K";
  data::IndexPlain(close, kArSlot);
  data::DataFiles[kArSlot].Close();
  db.Exec("COMMIT");
}

void SqliteReport(const std::string& path, const data::DepartmentNames& departments) {
  Database db(path);
  sqlite3_stmt* customers = db.Prepare(
      "SELECT c.status, c.code, c.name, c.name2, c.type, c.cycle, c.branch, c.terms, c.message, "
      "c.finance, c.limit_code, c.limit_record, l.amount, c.roll_date, c.payment_date, c.age1, "
      "c.age2, c.age3, c.previous, c.payments, c.charges, c.finance_charge, c.balance "
      "FROM customers c LEFT JOIN credit_limits l ON l.record = c.limit_record "
      "WHERE c.status = 'O' AND c.type = 'A' ORDER BY c.name_key, c.record");
  sqlite3_stmt* lines = db.Prepare(
      "SELECT branch, kind, date, department, reference, first_amount, amount FROM transactions "
      "WHERE code = ?1 ORDER BY key");
  platform::PrinterJob printer;
  Check(printer.Open("E$ACS1"));
  ar_summary::SummaryReport report(State(), kChoices, departments);
  report.Begin();
  while (sqlite3_step(customers) == SQLITE_ROW) {
    data::CustomerRecord c;
    int column = 0;
    for (std::string* text :
         {&c.status, &c.code, &c.name, &c.name2, &c.type, &c.billing_cycle, &c.branch,
          &c.terms_code, &c.message_code, &c.finance_charges, &c.credit_limit_code}) {
      *text = Column(customers, column++);
    }
    int limit_record = sqlite3_column_int(customers, column++);
    BcdReal limit = limit_record == 0 ? BcdReal(data::kNoCreditLimit) : Money(customers, column);
    ++column;
    c.last_roll_date = Column(customers, column++);
    c.last_payment_date = Column(customers, column++);
    for (BcdReal* amount : {&c.age1, &c.age2, &c.age3, &c.previous_balance, &c.payments, &c.charges,
                            &c.finance_charge, &c.balance}) {
      *amount = Money(customers, column++);
    }
    if (!report.Prints(c)) continue;
    report.AddCustomer(c, limit);
    std::string code10 = data::CustomerKey(c.code);
    sqlite3_reset(lines);
    Bind(lines, 1, code10);
    while (sqlite3_step(lines) == SQLITE_ROW) {
      data::ArTransaction t;
      t.branch = Column(lines, 0);
      t.kind = Column(lines, 1);
      t.date = Column(lines, 2);
      t.department = static_cast<int16_t>(sqlite3_column_int(lines, 3));
      t.reference = Column(lines, 4);
      t.first_amount = Money(lines, 5);
      t.amount = Money(lines, 6);
      report.AddTransaction(t);
    }
    report.EndCustomer();
    if (report.output_size() >= 64 * 1024) Check(printer.Write(report.TakeOutput()));
  }
  sqlite3_finalize(customers);
  sqlite3_finalize(lines);
  report.End();
  Check(printer.Write(report.TakeOutput()));
  Check(printer.Close());
}

// --- One plain read of the files ------------------------------------------------

void PlainRead() {
  const data::FileLocation master =
      startup::ResolveFile(State().file_table, startup::kCustomerFile);
  const data::FileLocation transactions =
      startup::ResolveFile(State().file_table, startup::kArTransactionFile);
  for (const std::string& path :
       {master.data_path, transactions.data_path, transactions.index_path}) {
    std::string bytes;
    Check(platform::ReadWholeFile(path, &bytes));
  }
}

// --- Peak memory ------------------------------------------------------------------

// The peak resident size of this process in bytes (since its program started: the
// rusage figure of a spawned process also counts its parent's pages before exec).
long PeakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024L;
  }
  Fail("no VmHWM in /proc/self/status");
}

// Runs this program again to print the report of the store in directory, and
// returns the peak resident size of that process.
long PeakOfReportProcess(const std::string& self, const std::string& directory) {
  std::string command = "'" + self + "' --report '" + directory + "'";
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) Fail("cannot start " + self);
  long peak = -1;
  if (std::fscanf(output, "%ld", &peak) != 1) peak = -1;
  if (pclose(output) != 0 || peak < 0) Fail("the report process failed");
  return peak;
}

int ReportOnly(const std::string& directory, int times = 1) {
  std::filesystem::current_path(directory);
  StartHeadless();
  const data::DepartmentNames departments = Departments();
  for (int i = 0; i < times; ++i) KitReport(departments);
  std::printf("%ld\n", PeakResident());
  return 0;
}

std::string Path(const std::filesystem::path& base, const std::string& name) {
  return (base / name).string();
}

// Seconds of one report printed into a file of this process's own in memory (under
// /dev/shm where there is one), removed after it. Not /dev/null: a printer
// destination is held with a lock for the whole report, and every process of the
// machine that prints to /dev/null shares that one lock.
template <typename Work>
double TimeIntoSink(Work&& work) {
  static const std::string sink = [] {
    std::filesystem::path directory = std::filesystem::is_directory("/dev/shm")
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
    return (directory / ("zeb-bench-report-" + std::to_string(getpid()) + ".prn")).string();
  }();
  setenv("ZEB_PRINTER", sink.c_str(), 1);
  double seconds = bench::Seconds(work);
  std::filesystem::remove(sink);
  return seconds;
}

// The report of the store in the current directory against SQLite's from database,
// after checking that both give the same bytes; the times with the output discarded,
// so that the disk's writes do not blur the comparison.
struct Comparison {
  size_t report_bytes = 0;
  bench::Rounds against_sqlite;
  bench::Rounds against_read;
};

Comparison Compare(const std::string& directory, const std::string& database,
                   const std::filesystem::path& base) {
  std::filesystem::current_path(directory);
  const data::DepartmentNames departments = Departments();
  // A printer destination is written on at its end.
  std::filesystem::remove(Path(base, "kit.prn"));
  std::filesystem::remove(Path(base, "sqlite.prn"));
  setenv("ZEB_PRINTER", Path(base, "kit.prn").c_str(), 1);
  KitReport(departments);
  setenv("ZEB_PRINTER", Path(base, "sqlite.prn").c_str(), 1);
  SqliteReport(database, departments);
  std::string kit_bytes, sqlite_bytes;
  Check(platform::ReadHostFile(Path(base, "kit.prn"), &kit_bytes));
  Check(platform::ReadHostFile(Path(base, "sqlite.prn"), &sqlite_bytes));
  if (kit_bytes != sqlite_bytes) Fail("the two reports differ in " + directory);
  Comparison comparison;
  comparison.report_bytes = kit_bytes.size();
  for (int round = 0; round < kRounds; ++round) {
    double kit = TimeIntoSink([&] { KitReport(departments); });
    comparison.against_sqlite.Add(kit, TimeIntoSink([&] { SqliteReport(database, departments); }));
    comparison.against_read.Add(kit, bench::Seconds(PlainRead));
  }
  return comparison;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--report") return ReportOnly(argv[2]);
  // For profiling the report alone: a store left in place, and the report of it
  // printed a number of times.
  if (argc == 4 && std::string(argv[1]) == "--profile") {
    setenv("ZEB_PRINTER", "/dev/null", 1);
    return ReportOnly(argv[2], std::atoi(argv[3]));
  }
  if (argc == 4 && std::string(argv[1]) == "--store") {
    platform::FlushesOff building;
    MakeStore(std::filesystem::absolute(argv[2]).string(), std::atoi(argv[3]));
    return 0;
  }
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("zeb-bench-report-" + std::to_string(getpid()));
  const std::string large = Path(base, "large");
  const std::string small = Path(base, "small");
  const std::string large_database = Path(base, "large.db");
  const std::string small_database = Path(base, "small.db");
  std::filesystem::create_directories(base);
  {
    // Only the report is measured: the stores are built without waiting for the disk.
    platform::FlushesOff building;
    MakeStore(small, kSmallStore);
    MakeStore(large, kCustomers);
    StartHeadless();
    MakeDatabase(large_database);
    std::filesystem::current_path(small);
    MakeDatabase(small_database);
  }
  Comparison small_store = Compare(small, small_database, base);
  Comparison large_store = Compare(large, large_database, base);

  std::printf(
      "account summary, everyone by name with detail: %d customers, %d transactions, "
      "%zu bytes of report, the same bytes as SQLite's (%d rounds)\n",
      kCustomers, kTransactions, large_store.report_bytes, kRounds);
  std::printf(
      "(a) report %.1f ms, SQLite %.1f ms, one plain read of the three files %.2f ms "
      "(medians)\n",
      bench::SpreadOf(large_store.against_sqlite.a()).median * 1e3,
      bench::SpreadOf(large_store.against_sqlite.b()).median * 1e3,
      bench::SpreadOf(large_store.against_read.b()).median * 1e3);
  bench::PrintRatios("    report / SQLite", large_store.against_sqlite.TimeRatios(),
                     bench::Goal::AtMost(1.0));
  bench::PrintRatios("    report / plain read", large_store.against_read.TimeRatios(),
                     bench::Goal::None());
  std::printf("    at %d customers: report %.1f ms, SQLite %.1f ms, %zu bytes of report\n",
              kSmallStore, bench::SpreadOf(small_store.against_sqlite.a()).median * 1e3,
              bench::SpreadOf(small_store.against_sqlite.b()).median * 1e3,
              small_store.report_bytes);
  bench::PrintRatios("    report / SQLite at 1,000 customers",
                     small_store.against_sqlite.TimeRatios(), bench::Goal::AtMost(kSmallGoal));

  // A file of this run's own, as for the times: a report to /dev/null would wait for
  // any other process of the machine printing there, and its notice for a key.
  setenv("ZEB_PRINTER", Path(base, "peak.prn").c_str(), 1);
  // The report process runs as station 1 of the store, which this one holds since its
  // last start-up there.
  platform::ReleaseProgramLock();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  long small_peak = PeakOfReportProcess(self, small);
  long large_peak = PeakOfReportProcess(self, large);
  double per_customer = static_cast<double>(large_peak - small_peak) / (kCustomers - kSmallStore);
  std::printf("(c) peak memory %ld kB at %d customers, %ld kB at %d\n", large_peak / 1024,
              kCustomers, small_peak / 1024, kSmallStore);
  bench::PrintFigure("    per additional customer", per_customer, "bytes",
                     bench::Goal::AtMost(kBytesPerCustomerGoal));

  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);
  return 0;
}

/*
 * Fills a new store's files with made-up data that agrees with itself: departments and their
 * sales, customers with A/R lines, operators and one day's transactions. FillDemoStore runs the
 * writers in turn and stops at the first that fails; what was written by then stays. One
 * DemoNumbers runs through the writers that draw, so a draw added or moved changes the values
 * after it. Sales and customer amounts are counted in whole cents until Cents turns them into a
 * BcdReal for a record. In the indexed files a key is added first, and the record number it yields
 * says where the record goes.
 */
#include "tools/setup/demo_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "data/ar_transaction.h"
#include "data/credit_limit.h"
#include "data/customer.h"
#include "data/department.h"
#include "data/index_access.h"
#include "data/operator_list.h"
#include "data/record_file.h"
#include "data/sales_totals.h"
#include "data/transaction.h"
#include "services/dates.h"
#include "startup/file_table.h"

namespace tools::setup {
namespace {

using base::BcdReal;
using platform::Status;

// The demo's numbers: splitmix64, the same sequence on every machine and library
// (the standard distributions are not).
class DemoNumbers {
 public:
  explicit DemoNumbers(uint64_t seed) : state_(seed) {}
  // low .. high, both included.
  int Between(int low, int high) {
    // Needs low <= high, since with high one less than low the divisor is 0. Between(80, 120)
    // takes the remainder by 41, which is 0 to 40, and adds 80.
    return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1));
  }
  // One of 100 values is drawn, so Percent(0) is never true and Percent(100) always is; either way
  // one number of the sequence is used up.
  bool Percent(int chance) { return Between(0, 99) < chance; }

 private:
  uint64_t Next() {
    // The state only moves on by a fixed step and the mixing works on the copy z, so a value
    // depends on nothing but the seed and how many draws came before it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

BcdReal Cents(long long cents) {
  // The division is done in BcdReal, not in integers, so 4575 becomes 45.75 and keeps its cents.
  return BcdReal(cents) / 100;
}

// --- Departments, categories and their sales -------------------------------------

struct DemoDepartment {
  const char* name;
  int weekly_sales;  // cents, accrual basis, all ten categories
  int piece_price;   // cents, an average piece
  std::array<const char*, data::kCategoryCount> categories;
};

// Element 0 is department 1 of the department, category and sales files, whose writers count from
// 1 and subtract 1 here. The transactions use 0 to 9 as it stands.
const std::array<DemoDepartment, data::kDepartmentCount> kDepartments = {{
    {"Dry Cleaning",
     420000,
     850,
     {"Suit 2 Pc", "Suit 3 Pc", "Pants", "Jacket", "Dress", "Skirt", "Coat", "Sweater", "Blouse",
      "Tie"}},
    {"Shirt Laundry",
     180000,
     325,
     {"Dress Shirt", "Shirt Starched", "Shirt Boxed", "Polo Shirt", "Tuxedo Shirt", "Lab Coat",
      "Smock", "Uniform Shirt", "Blouse Laundered", "Shirt Repair"}},
    {"Wash & Fold",
     90000,
     450,
     {"Per Pound", "Sheets", "Pillowcases", "Towels", "Blankets", "Comforter Twin",
      "Comforter Queen", "Comforter King", "Duvet Cover", "Mattress Pad"}},
    {"Alterations",
     60000,
     1400,
     {"Hem Pants", "Hem Skirt", "Taper", "Waist In/Out", "Sleeves", "Zipper", "Buttons", "Patch",
      "Lining", "Take In Dress"}},
    {"Leather & Suede",
     25000,
     4500,
     {"Leather Jacket", "Suede Jacket", "Leather Coat", "Suede Coat", "Leather Pants",
      "Leather Skirt", "Gloves", "Handbag", "Vest", "Sheepskin"}},
    {"Household",
     30000,
     2800,
     {"Drapes Lined", "Drapes Unlined", "Sheers", "Slipcovers", "Area Rug", "Tablecloth", "Napkins",
      "Bedspread", "Quilt", "Cushion Cover"}},
    {"Wedding & Formal",
     35000,
     9500,
     {"Wedding Gown", "Gown Preservation", "Veil", "Bridesmaid Dress", "Tuxedo", "Evening Gown",
      "Prom Dress", "Christening Gown", "Cape", "Formal Vest"}},
    {"Press Only",
     40000,
     500,
     {"Press Suit", "Press Pants", "Press Jacket", "Press Dress", "Press Skirt", "Press Shirt",
      "Press Tie", "Press Coat", "Press Blouse", "Press Scarf"}},
    {"Storage",
     15000,
     3000,
     {"Fur Storage", "Coat Storage", "Box Storage", "Garment Bag", "Cedar Box", "Season Storage",
      "Fur Cleaning", "Fur Glazing", "Fur Repair", "Storage Pickup"}},
    {"Shoe Repair",
     20000,
     1800,
     {"Heels Men", "Heels Women", "Full Soles", "Half Soles", "Shine", "Stretch", "Dye",
      "Boot Zipper", "Orthotic", "Laces"}},
}};

// Category c (1..10) takes a share of its department's sales that falls with c.
constexpr int kCategoryShares = 55;  // 10 + 9 + ... + 1
// Pieces a ticket holds on average, in tenths.
constexpr int kPiecesPerTicketTenths = 26;

Status WriteDepartments(const startup::FileTableContents& table) {
  data::FileLocation file = startup::ResolveFile(table, startup::kDepartmentFile);
  platform::RandomFile departments;
  Status status = data::OpenToWrite(file.data_path, file.record_length, &departments);
  for (int d = 1; status.ok() && d <= data::kDepartmentCount; ++d) {
    data::DepartmentRecord department;
    department.name = kDepartments[static_cast<size_t>(d - 1)].name;
    status = data::WriteDepartment(departments, d, department);
  }
  return status;
}

Status WriteCategories(const startup::FileTableContents& table) {
  platform::RandomFile categories;
  // The path is derived from the price list file's entry in the table, and the record length is a
  // constant of data/ instead of the table's.
  Status status = data::OpenToWrite(
      data::CategoryFilePath(startup::ResolveFile(table, startup::kPriceListFile).data_path),
      data::kCategoryRecordLength, &categories);
  for (int d = 1; status.ok() && d <= data::kDepartmentCount; ++d) {
    for (int c = 1; status.ok() && c <= data::kCategoryCount; ++c) {
      data::CategoryRecord category;
      category.name =
          kDepartments[static_cast<size_t>(d - 1)].categories[static_cast<size_t>(c - 1)];
      // WriteSalesTotals uses the same record number for the category's sales, so d and c must be
      // counted alike in both.
      status = data::WriteCategory(categories, data::SalesRecordNumber(d, c), category);
    }
  }
  return status;
}

// One category's sales on one basis for the four periods, and the pieces they make.
struct PeriodSales {
  std::array<long long, data::TotalsRecord::kPeriods> cents;
  std::array<long long, data::TotalsRecord::kPeriods> pieces;
};

// Pieces that make the sales at the price; some piece as soon as there are sales.
long long Pieces(long long cents, long long price) {
  // Adding half a price before the division rounds to the nearest piece: 76363 cents at 595 give
  // 128. Sales of 100 cents at 595 would round to 0 and are raised to 1.
  return cents > 0 ? std::max(1LL, (cents + price / 2) / price) : 0;
}

void PutPeriods(const PeriodSales& sales, data::TotalsRecord* totals) {
  for (int p = 0; p < data::TotalsRecord::kPeriods; ++p) {
    // The values of a record stand in runs with one place for each period, so p is added to the
    // place where the run begins.
    totals->values[static_cast<size_t>(data::TotalsRecord::kSales + p)] = Cents(sales.cents[p]);
    totals->values[static_cast<size_t>(data::TotalsRecord::kPieces + p)] = sales.pieces[p];
  }
}

// A year of sales as of mid-October: this week, the month so far at about four
// weeks, the year so far at about nine and a half months, and all of last year a
// little below this year's pace. Cash lags the accrual basis by what is still owed
// on account, so cash is at most the accrual amount; pieces follow the money.
Status WriteSalesTotals(const startup::FileTableContents& table, DemoNumbers& numbers) {
  data::FileLocation cash_file = startup::ResolveFile(table, startup::kCashTotalsFile);
  data::FileLocation accrual_file = startup::ResolveFile(table, startup::kAccrualTotalsFile);
  platform::RandomFile cash_totals;
  platform::RandomFile accrual_totals;
  Status status = data::OpenToWrite(cash_file.data_path, cash_file.record_length, &cash_totals);
  if (status.ok()) {
    status = data::OpenToWrite(accrual_file.data_path, accrual_file.record_length, &accrual_totals);
  }
  for (int d = 1; status.ok() && d <= data::kDepartmentCount; ++d) {
    const DemoDepartment& department = kDepartments[static_cast<size_t>(d - 1)];
    // All ten records are held until the department's pieces are summed, because the first of them
    // also carries the ticket counts.
    std::array<data::TotalsRecord, data::kCategoryCount> cash;
    std::array<data::TotalsRecord, data::kCategoryCount> accrual;
    std::array<long long, data::TotalsRecord::kPeriods> cash_pieces = {};
    std::array<long long, data::TotalsRecord::kPeriods> accrual_pieces = {};
    for (int c = 1; c <= data::kCategoryCount; ++c) {
      // The price rises with the category from 0.7 to 1.6 of the department's average: at 850
      // cents it is 595 for c = 1, 850 for c = 4 and 1360 for c = 10.
      long long price = department.piece_price * (6 + c) / 10;
      PeriodSales on_accrual;
      // The category's share is 11 - c parts of 55, varied by 80 to 120 percent, and the one
      // division comes last so that little is cut off. Dry Cleaning at 100 percent gives 420000 *
      // 10 * 100 / 5500 = 76363 cents for c = 1 and 7636 for c = 10.
      on_accrual.cents[0] = static_cast<long long>(department.weekly_sales) * (11 - c) *
                            numbers.Between(80, 120) / (kCategoryShares * 100);
      // Each period is built on the one before it, so a longer period cannot show less than a
      // shorter one. A week of 76363 cents at 4.00 weeks makes a month of 305452.
      on_accrual.cents[1] = on_accrual.cents[0] * numbers.Between(400, 460) / 100;
      on_accrual.cents[2] = on_accrual.cents[1] * numbers.Between(920, 980) / 100;
      on_accrual.cents[3] = on_accrual.cents[2] * numbers.Between(115, 135) / 100;
      PeriodSales on_cash;
      for (int p = 0; p < data::TotalsRecord::kPeriods; ++p) {
        // Each period draws its own percentage, and the top of 99 keeps cash from passing accrual.
        // The cash pieces come from the cash money, not from the accrual pieces.
        on_cash.cents[p] = on_accrual.cents[p] * numbers.Between(88, 99) / 100;
        on_accrual.pieces[p] = Pieces(on_accrual.cents[p], price);
        on_cash.pieces[p] = Pieces(on_cash.cents[p], price);
        accrual_pieces[p] += on_accrual.pieces[p];
        cash_pieces[p] += on_cash.pieces[p];
      }
      PutPeriods(on_accrual, &accrual[static_cast<size_t>(c - 1)]);
      PutPeriods(on_cash, &cash[static_cast<size_t>(c - 1)]);
    }
    for (int p = 0; p < data::TotalsRecord::kPeriods; ++p) {
      size_t value = static_cast<size_t>(data::TotalsRecord::kTicketCounts + p);
      // Tickets are counted for the whole department and stored once, in the record of category 1:
      // 130 pieces make 130 * 10 / 26 = 50 tickets.
      accrual[0].values[value] = accrual_pieces[p] * 10 / kPiecesPerTicketTenths;
      cash[0].values[value] = cash_pieces[p] * 10 / kPiecesPerTicketTenths;
    }
    for (int c = 1; status.ok() && c <= data::kCategoryCount; ++c) {
      int record = data::SalesRecordNumber(d, c);
      status = data::WriteTotals(accrual_totals, record, accrual[static_cast<size_t>(c - 1)]);
      if (status.ok())
        status = data::WriteTotals(cash_totals, record, cash[static_cast<size_t>(c - 1)]);
    }
  }
  return status;
}

// --- Customers, their A/R transactions and credit limits ---------------------------

// The four billing cycles and when each last rolled; today is 10/17/25.
struct DemoCycle {
  const char* code;
  const char* roll_date;
  // The roll date plus these days must give today: 09/19 and 28 days, or 10/10 and 7, both reach
  // 10/17. LineDate relies on it to date no line after today.
  int days_to_today;
};
constexpr std::array<DemoCycle, 4> kCycles = {{
    {"1", "091925", 28},
    {"2", "092625", 21},
    {"3", "100325", 14},
    {"4", "101025", 7},
}};
// Payments made before the period began (last payment dates without a payment in it).
constexpr std::array<const char*, 4> kEarlierPayments = {"081525", "082925", "090525", "091225"};

struct DemoLimit {
  const char* description;
  // Goes into the credit limit record as it is, without passing through Cents.
  int limit;
};
// Records 1 to 5 of the credit limit file; a customer's code names one.
constexpr std::array<DemoLimit, 5> kLimits = {{
    {"Standard", 500},
    {"Preferred", 1000},
    {"Gold", 2500},
    {"Business", 5000},
    {"Restricted", 100},
}};

constexpr std::array<const char*, 40> kSurnames = {
    "Garcia",   "Smith",  "Johnson", "Nguyen",  "Brown",   "Miller",  "Davis",  "Wilson",
    "Anderson", "Thomas", "Taylor",  "Moore",   "Jackson", "Martin",  "Lee",    "Perez",
    "Thompson", "White",  "Harris",  "Sanchez", "Clark",   "Ramirez", "Lewis",  "Robinson",
    "Walker",   "Young",  "Allen",   "King",    "Wright",  "Scott",   "Torres", "Hill",
    "Flores",   "Green",  "Adams",   "Nelson",  "Baker",   "Hall",    "Rivera", "Campbell"};
constexpr std::array<const char*, 24> kGivenNames = {
    "Maria",  "James",  "Linda", "Robert", "Patricia", "Michael", "Susan", "David",
    "Karen",  "Joseph", "Nancy", "Thomas", "Lisa",     "Daniel",  "Betty", "Paul",
    "Sandra", "Mark",   "Donna", "Steven", "Carol",    "Kevin",   "Ruth",  "Brian"};
constexpr std::array<const char*, 6> kZipCodes = {"62701",     "627011234", "62702",
                                                  "627043321", "62703",     "62711"};

// How a customer's period goes; the first customers show one case each, the rest
// are drawn.
enum class Profile {
  kBusiness,       // an alphabetic code, a large account paid in full
  kCreditBalance,  // paid more than was owed
  kPastDue,        // owed, paid nothing, charged a finance charge
  kNew,            // no roll date, no payment yet
  kNoActivity,     // nothing owed, nothing done
  kThreeLines,     // exactly three transactions
  kOverLimit,      // balance above the credit limit
  kSplitPayment,   // a payment in two amounts
  kCash,           // a cash customer
  kDrawn,
};

// The sums in the record must match the lines. AddLine changes both together, and WriteCustomers
// clears both together when the index is full.
struct DemoCustomer {
  data::CustomerRecord record;
  std::vector<data::ArTransaction> lines;
};

// Telephone codes, all different: seven digits, every ninth customer ten.
std::string TelephoneCode(int i) {
  // 37 and 10000 share no factor, so the last four digits take 10000 different values before they
  // repeat, and by then i / 10000 has raised the first three. i = 0 gives 5550101, i = 1 gives
  // 5550138, and i = 4 gives 2175550249.
  int number = (555 + i / 10000) * 10000 + (i * 37 + 101) % 10000;
  std::string code = std::to_string(number);
  return i % 9 == 4 ? "217" + code : code;
}

std::string LineDate(const DemoCycle& cycle, DemoNumbers& numbers) {
  std::string date = cycle.roll_date;
  // Counting from 1 keeps lines off the roll date itself, which is left to the finance charge.
  // AddDays changes date in place.
  services::AddDays(numbers.Between(1, cycle.days_to_today), date);
  return date;
}

// YYMMDD, so that dates compare in time order.
std::string Sortable(const std::string& date) {
  // 101725 becomes 251017. Text shorter than six characters, such as an empty date, comes back
  // unchanged.
  return date.size() < 6 ? date : date.substr(4, 2) + date.substr(0, 4);
}

// Adds one line and books it in the record at once: payments and credit memos to payments, finance
// charges to a sum of their own, and any other kind, debit memos too, to charges. first_cents is
// the second part of a payment made in two amounts.
void AddLine(DemoCustomer& customer, std::string_view kind, const std::string& date,
             long long cents, int department, const std::string& reference,
             long long first_cents = 0) {
  data::ArTransaction line;
  // Copied from the record, so the customer's branch has to be set before the first line is added.
  line.branch = customer.record.branch;
  line.kind = std::string(kind);
  line.date = date;
  line.department = static_cast<int16_t>(department);
  line.reference = reference;
  line.first_amount = Cents(first_cents);
  line.amount = Cents(cents);
  data::CustomerRecord& c = customer.record;
  if (kind == data::kArPayment || kind == data::kArCreditMemo) {
    c.payments += line.first_amount + line.amount;
    // Lines are not made in date order, so the latest payment has to be looked for: with 101225
    // already there, a payment of 100325 leaves it. A credit memo lowers the balance but never
    // sets this date.
    if (kind == data::kArPayment &&
        (c.last_payment_date.empty() || Sortable(date) > Sortable(c.last_payment_date))) {
      c.last_payment_date = date;
    }
  } else if (kind == data::kArFinanceCharge) {
    c.finance_charge += line.amount;
  } else {
    c.charges += line.amount;
  }
  customer.lines.push_back(line);
}

void AddCharge(DemoCustomer& customer, const DemoCycle& cycle, DemoNumbers& numbers,
               long long cents) {
  int department = numbers.Between(0, data::kDepartmentCount - 1);
  AddLine(customer, data::kArCharge, LineDate(cycle, numbers), cents, department,
          "T" + std::to_string(numbers.Between(3000, 4099)));
}

void AddPayment(DemoCustomer& customer, const DemoCycle& cycle, DemoNumbers& numbers,
                long long cents) {
  AddLine(customer, data::kArPayment, LineDate(cycle, numbers), cents, 0,
          "CHK " + std::to_string(numbers.Between(1001, 9899)));
}

// Finance charge on what is more than a period old: 1.5 %, at least .50, assessed
// on the roll date.
void AddFinanceCharge(DemoCustomer& customer, const DemoCycle& cycle) {
  // Takes the ages as SetOwed left them, so it has to run after SetOwed. Payments of the period do
  // not lower the charge, since it stands as of the roll date.
  BcdReal overdue = customer.record.age2 + customer.record.age3;
  if (customer.record.finance_charges != "Y" || overdue.IsZero()) return;
  // Dollars times 1.5 is 1.5 percent expressed in cents: 84.50 gives 126.75, rounded to 127, a
  // charge of 1.27. An overdue 20.00 gives only 30 and is raised to 50.
  long long cents = std::max(50, (overdue * BcdReal::Parse("1.5")).Round(0).ToInt());
  AddLine(customer, data::kArFinanceCharge, cycle.roll_date, cents, 0, "FIN CHG");
}

// Sets the ages and their sum in one place, so that the previous balance is the total of the three
// ages.
void SetOwed(DemoCustomer& customer, long long age1, long long age2, long long age3) {
  customer.record.age1 = Cents(age1);
  customer.record.age2 = Cents(age2);
  customer.record.age3 = Cents(age3);
  customer.record.previous_balance = Cents(age1 + age2 + age3);
}

void DrawActivity(DemoCustomer& customer, const DemoCycle& cycle, DemoNumbers& numbers) {
  if (numbers.Percent(70)) {
    // About three customers in ten skip this and owe nothing from before, which also means no
    // payment and no finance charge below; they can still get new charges and memos.
    SetOwed(customer, numbers.Between(1500, 30000),
            numbers.Percent(40) ? numbers.Between(500, 15000) : 0,
            numbers.Percent(15) ? numbers.Between(500, 10000) : 0);
  }
  long long owed = (customer.record.previous_balance * 100).ToInt();
  if (owed > 0 && numbers.Percent(70)) {
    // The first test also guards the last draw, because Between needs 1000 to be no more than
    // owed. With 8450 owed, either all of it is paid or an amount from 1000 to 8450.
    long long paid =
        owed <= 1000 || numbers.Percent(50) ? owed : numbers.Between(1000, static_cast<int>(owed));
    if (paid > 1000 && numbers.Percent(15)) {
      // The payment is split, not raised: 4000 goes in as 3500 and 500, and AddLine books 40.00.
      // As paid is above 1000, the larger part stays above 500.
      AddLine(customer, data::kArPayment, LineDate(cycle, numbers), paid - 500, 0, "CASH", 500);
    } else {
      AddPayment(customer, cycle, numbers, paid);
    }
  }
  for (int n = numbers.Between(0, 4); n > 0; --n) {
    AddCharge(customer, cycle, numbers, numbers.Between(800, 12000));
  }
  if (numbers.Percent(5)) {
    AddLine(customer, data::kArCreditMemo, LineDate(cycle, numbers), numbers.Between(200, 2000), 0,
            "ADJ");
  }
  if (numbers.Percent(5)) {
    AddLine(customer, data::kArDebitMemo, LineDate(cycle, numbers), 2500, 0, "RET CHECK");
  }
  AddFinanceCharge(customer, cycle);
}

// Gives the customer the figures of its profile. Apart from kBusiness, whose charges are drawn, a
// fixed case ends on a balance that can be worked out from the amounts here; its draws touch only
// dates, departments and references.
void MakeActivity(Profile profile, DemoCustomer& customer, const DemoCycle& cycle,
                  DemoNumbers& numbers) {
  data::CustomerRecord& c = customer.record;
  switch (profile) {
    case Profile::kBusiness:
      // Code 4 names the Business entry of kLimits. The 412.80 owed is paid in full, so the
      // balance is the sum of the five new charges.
      c.credit_limit_code = "4";
      SetOwed(customer, 41280, 0, 0);
      AddPayment(customer, cycle, numbers, 41280);
      for (int n = 0; n < 5; ++n) AddCharge(customer, cycle, numbers, numbers.Between(2000, 9000));
      break;
    case Profile::kCreditBalance:
      // 20.00 owed less 50.00 paid leaves a balance of -30.00.
      SetOwed(customer, 2000, 0, 0);
      AddPayment(customer, cycle, numbers, 5000);
      break;
    case Profile::kPastDue:
      // Replaces what MakeCustomer drew; with "N" AddFinanceCharge would return without a line.
      // The balance comes to 184.50 + 32.00 + 1.27 = 217.77.
      c.finance_charges = "Y";
      SetOwed(customer, 10000, 8450, 0);
      AddCharge(customer, cycle, numbers, 3200);
      AddFinanceCharge(customer, cycle);
      break;
    case Profile::kNew:
      // MakeCustomer has already set this date, so it is taken out again. The two charges are
      // dated from cycle, not from the record, and come to 64.25.
      c.last_roll_date.clear();
      AddCharge(customer, cycle, numbers, 4575);
      AddCharge(customer, cycle, numbers, 1850);
      break;
    case Profile::kNoActivity:
      break;
    case Profile::kThreeLines:
      // 64.00 owed, less 64.00 paid and a memo of 5.00, plus a charge of 27.95, leaves 22.95.
      SetOwed(customer, 6400, 0, 0);
      AddPayment(customer, cycle, numbers, 6400);
      AddCharge(customer, cycle, numbers, 2795);
      AddLine(customer, data::kArCreditMemo, LineDate(cycle, numbers), 500, 0, "ADJ");
      break;
    case Profile::kOverLimit:
      // Code 5 names the limit of 100, and 180.00 + 70.00 + 25.00 = 275.00 is well above it.
      c.credit_limit_code = "5";
      SetOwed(customer, 9000, 9000, 0);
      AddCharge(customer, cycle, numbers, 7000);
      AddLine(customer, data::kArDebitMemo, LineDate(cycle, numbers), 2500, 0, "RET CHECK");
      break;
    case Profile::kSplitPayment:
      // The line's two amounts, 5.00 and 20.00, together clear the 25.00 owed.
      SetOwed(customer, 2500, 0, 0);
      AddLine(customer, data::kArPayment, LineDate(cycle, numbers), 2000, 0, "CASH", 500);
      break;
    case Profile::kCash:
    case Profile::kDrawn:
      DrawActivity(customer, cycle, numbers);
      break;
  }
}

// A store has about this many account customers at work in a period, however many
// it has on file: in a demo of more than the usual size, the others past the usual
// ones are asleep (nothing owed, nothing done), so that the totals are a real store's.
constexpr int kActiveAccounts = 1500;

bool Asleep(int i, int count) {
  if (i < kDemoCustomers || count <= kActiveAccounts) return false;
  // Scatters the customers over 0 to 1000002 by their number alone. No draw is used, so asking the
  // question does not shift the sequence.
  const uint64_t spread = static_cast<uint64_t>(i) * 2654435761u % 1000003;
  // Compares spread / 1000003 with kActiveAccounts / count without dividing. With 3000 customers
  // those with a spread of 500002 or more are asleep, about half.
  return spread * static_cast<uint64_t>(count) >= uint64_t{kActiveAccounts} * 1000003;
}

DemoCustomer MakeCustomer(int i, int count, DemoNumbers& numbers) {
  constexpr int kFirstDrawn = static_cast<int>(Profile::kDrawn);
  // For the first customers i is itself the profile, so the order of the enum decides who shows
  // which case: 0 is kBusiness, 8 is kCash. From 9 on, 62 in 100 are kDrawn and the others kCash.
  // A profile added before kDrawn moves this border by one.
  Profile profile = i < kFirstDrawn       ? static_cast<Profile>(i)
                    : numbers.Percent(62) ? Profile::kDrawn
                                          : Profile::kCash;
  // Only drawn account customers can be asleep; the fixed cases and the cash customers keep their
  // profile.
  if (profile == Profile::kDrawn && Asleep(i, count)) profile = Profile::kNoActivity;
  DemoCustomer customer;
  data::CustomerRecord& c = customer.record;
  c.status = i % 50 == 17 ? "D" : "O";
  // The name is filled with blanks to ten characters, as long as the longest telephone code.
  c.code = profile == Profile::kBusiness ? "BAKER     " : TelephoneCode(i);
  // 7 shares no factor with the 40 surnames, nor 11 with the 24 given names, so each list is used
  // up before it repeats, and the same pair returns only after 120 customers.
  c.name = profile == Profile::kBusiness ? "Baker Street Cafe"
                                         : kSurnames[static_cast<size_t>(i * 7 % kSurnames.size())];
  if (profile != Profile::kBusiness)
    c.name2 = kGivenNames[static_cast<size_t>(i * 11 % kGivenNames.size())];
  c.zip_code = kZipCodes[static_cast<size_t>(i % kZipCodes.size())];
  c.branch = numbers.Percent(20) ? "02" : "01";
  // A cash customer is finished here, with no billing cycle, terms, credit limit code or A/R
  // lines.
  if (profile == Profile::kCash) {
    c.type = "C";
    c.finance_charges = "N";
    return customer;
  }
  c.type = "A";
  const DemoCycle& cycle = kCycles[static_cast<size_t>(numbers.Between(0, 3))];
  c.billing_cycle = cycle.code;
  c.message_code = numbers.Percent(30) ? "2" : "1";
  c.terms_code = numbers.Percent(25) ? "10" : "30";
  int limit = numbers.Between(0, 19);
  // Of the 20 values, 0 to 4 leave the code empty, 5 to 7 give "0", and 8 to 19 name a record of
  // kLimits: 8 % 5 + 1 is 4, 10 % 5 + 1 is 1.
  c.credit_limit_code = limit < 5 ? "" : limit < 8 ? "0" : std::to_string(limit % 5 + 1);
  c.finance_charges = numbers.Percent(60) ? "Y" : "N";
  c.last_roll_date = cycle.roll_date;
  // All of these dates lie before the earliest roll date, so a payment made in the period takes
  // their place in AddLine.
  if (profile != Profile::kNew) {
    c.last_payment_date = kEarlierPayments[static_cast<size_t>(numbers.Between(0, 3))];
  }
  MakeActivity(profile, customer, cycle, numbers);
  // Has to come after MakeActivity, which fills the sums through AddLine.
  c.balance = c.previous_balance - c.payments + c.charges + c.finance_charge;
  return customer;
}

// Keeps the index slots and data files the demo opened until it is done with them.
class OpenIndexes {
 public:
  ~OpenIndexes() {
    for (int slot : slots_) {
      std::string close = "K";
      data::IndexPlain(close, slot);
      data::DataFiles[static_cast<size_t>(slot)].Close();
    }
  }
  Status Open(int slot, const data::FileLocation& file) {
    data::IndexResult opened = data::IndexOpen(slot, file);
    // Noted before the result is looked at, so the destructor also closes a slot whose opening
    // failed.
    slots_.push_back(slot);
    if (opened.ok()) return Status::Ok();
    return Status::OfKind(opened.failure.kind(), "Cannot open the index " + file.index_path +
                                                     " (status " + std::to_string(opened.status) +
                                                     ")");
  }

 private:
  std::vector<int> slots_;
};

// A new key in the index of the slot, and the record number the kit gave it.
Status AddKey(int slot, const data::FileLocation& file, const std::string& key, int* record) {
  std::string insert = "I";
  data::IndexResult added = data::IndexKeyed(insert, slot, key);
  // On a refusal *record is left alone, and the callers write the data record only after an Ok.
  if (!added.ok()) {
    return Status::OfKind(added.failure.kind(), "The index " + file.index_path +
                                                    " refused the key \"" + key + "\" (status " +
                                                    std::to_string(added.status) + ")");
  }
  *record = added.record;
  return Status::Ok();
}

// A slot number stands for the index and for its data file alike, which is reached as
// DataFiles[slot].
constexpr int kCustomerSlot = 1;
constexpr int kArSlot = 2;
constexpr int kTransactionSlot = 4;
constexpr int kMostIndexRecords = 32766;

Status WriteCreditLimits(const startup::FileTableContents& table) {
  data::FileLocation file = startup::ResolveFile(table, startup::kCreditLimitFile);
  platform::RandomFile limits;
  Status status = data::OpenToWrite(file.data_path, file.record_length, &limits);
  for (size_t i = 0; status.ok() && i < kLimits.size(); ++i) {
    // Credit limit codes count from 1, so kLimits[0] is written as record 1.
    status = data::WriteCreditLimit(limits, static_cast<int>(i + 1),
                                    {kLimits[i].description, kLimits[i].limit, "", ""});
  }
  return status;
}

Status WriteCustomers(const startup::FileTableContents& table, int count, DemoNumbers& numbers) {
  data::FileLocation customers = startup::ResolveFile(table, startup::kCustomerFile);
  data::FileLocation transactions = startup::ResolveFile(table, startup::kArTransactionFile);
  OpenIndexes indexes;
  Status status = indexes.Open(kCustomerSlot, customers);
  if (status.ok()) status = indexes.Open(kArSlot, transactions);
  int lines_written = 0;
  for (int i = 0; status.ok() && i < count; ++i) {
    DemoCustomer customer = MakeCustomer(i, count, numbers);
    data::CustomerRecord& c = customer.record;
    // Tests all of a customer's lines before the first is written, so none is left with a part of
    // them. With 32764 written, a customer with four lines loses them, while a later one with two
    // still fits.
    if (lines_written + static_cast<int>(customer.lines.size()) > kMostIndexRecords) {
      // The A/R index is full: this customer's period had no activity.
      customer.lines.clear();
      // The sums go with the lines, or the record would show activity that no line backs. What was
      // owed before the period stays.
      c.payments = c.charges = c.finance_charge = 0;
      c.balance = c.previous_balance;
    }
    int record = 0;
    // The key comes first because it yields the record number to write to. record is used again
    // for the lines, so the customer is written before them.
    status = AddKey(kCustomerSlot, customers, data::CustomerKey(c.code), &record);
    if (status.ok()) status = data::WriteCustomer(data::DataFiles[kCustomerSlot], record, c);
    for (size_t n = 0; status.ok() && n < customer.lines.size(); ++n) {
      const data::ArTransaction& line = customer.lines[n];
      // The line's number in the key tells two lines of one customer and date apart.
      status = AddKey(kArSlot, transactions,
                      data::ArTransactionKey(c.code, line.date, static_cast<int>(n + 1)), &record);
      if (status.ok()) status = data::WriteArTransaction(data::DataFiles[kArSlot], record, line);
      ++lines_written;
    }
  }
  return status;
}

// --- Operators and today's transactions --------------------------------------------

const std::array<data::OperatorEntry, 9> kOperators = {{
    {"MARY", 1},
    {"JOSE", 2},
    {"LINDA", 3},
    {"KEVIN", 4},
    {"ANNA", 6},
    {"RAJ", 7},
    {"TOM", 9},
    {"SUE", 12},
    {"BETH", 15},
}};
// An operator number that no entry of the list has.
constexpr int16_t kUnknownOperator = 33;

Status WriteOperators(const startup::FileTableContents& table) {
  data::OperatorList list;
  // Entries 1 to 4, 7 to 10, 13: some places of the list are unused.
  constexpr std::array<size_t, 9> kPlaces = {0, 1, 2, 3, 6, 7, 8, 9, 12};
  // kPlaces counts from 0 and must name as many places as there are operators: the last, BETH,
  // goes to place 12, which is entry 13.
  for (size_t i = 0; i < kOperators.size(); ++i) list.entries[kPlaces[i]] = kOperators[i];
  return data::WriteOperatorList(startup::ResolveFile(table, startup::kOperatorFile).data_path,
                                 list);
}

struct DemoRun {
  char type;
  int department_number;  // 0..9
  int count;
};
// Today's transactions in ticket order: drop-ins over several departments, more
// than a listing page holds; completions, exactly 13 of one department; and every
// other type but voids.
constexpr std::array<DemoRun, 16> kRuns = {{
    {data::kDropInType, 0, 5},
    {data::kDropInType, 1, 9},
    {data::kDropInType, 3, 4},
    {data::kDropInType, 4, 2},
    {data::kDropInType, 6, 1},
    {data::kDropInType, 7, 3},
    {data::kCompleteType, 2, 13},
    {data::kPickUpType, 0, 3},
    {data::kPickUpType, 1, 2},
    {data::kPickUpType, 9, 2},
    {data::kAdjustType, 0, 1},
    {data::kAdjustType, 3, 1},
    {data::kPrepaidType, 6, 2},
    {data::kPrepaidType, 4, 1},
    {data::kChargeType, 0, 2},
    {data::kChargeType, 1, 3},
}};
// Tickets go up in steps of 3, from 3951 and 3954 to 4110 for the last of the 54 transactions.
constexpr int kFirstTicket = 3951;
// The transaction that shows an operator the list does not know.
constexpr int kUnknownOperatorTransaction = 10;

Status WriteTodaysTransactions(const startup::FileTableContents& table, DemoNumbers& numbers) {
  data::FileLocation file = startup::ResolveFile(table, startup::kTransactionFile);
  OpenIndexes indexes;
  Status status = indexes.Open(kTransactionSlot, file);
  // Counts on through all the runs, so that tickets, names and operators do not start over with
  // each run and no ticket number comes twice.
  int n = 0;
  for (const DemoRun& run : kRuns) {
    for (int k = 0; status.ok() && k < run.count; ++k, ++n) {
      data::TransactionRecord t;
      const DemoDepartment& department = kDepartments[static_cast<size_t>(run.department_number)];
      t.name = kSurnames[static_cast<size_t>(n * 13 % kSurnames.size())];
      t.department = static_cast<int16_t>(run.department_number);
      t.ticket = std::to_string(kFirstTicket + n * 3);
      // n = 10 gets the unlisted number, every sixth transaction (n = 5, 11, 17) gets 0, and the
      // others take the operators of the list in turn.
      t.operator_number = n == kUnknownOperatorTransaction ? kUnknownOperator
                          : n % 6 == 5                     ? 0
                                       : kOperators[static_cast<size_t>(n % 9)].number;
      t.location =
          run.type == data::kDropInType ? "IN" : "R" + std::to_string(numbers.Between(1, 40));
      t.pieces = static_cast<int16_t>(numbers.Between(1, 8));
      // Three pieces of Dry Cleaning at 90 percent make 3 * 850 * 90 / 100 = 2295 cents, a total
      // of 22.95.
      t.total = Cents(static_cast<long long>(t.pieces) * department.piece_price *
                      numbers.Between(85, 115) / 100);
      int record = 0;
      status = AddKey(kTransactionSlot, file, data::TransactionKey(run.type, t.ticket), &record);
      if (status.ok())
        status = data::WriteTransaction(data::DataFiles[kTransactionSlot], record, t);
    }
  }
  return status;
}

}  // namespace

Status FillDemoStore(const startup::FileTableContents& table, int customers) {
  // The seed is fixed and the object is shared by the writers below. Today's transactions are
  // drawn after the customers, so their amounts change with the number of customers.
  DemoNumbers numbers(20251017);
  Status status = WriteDepartments(table);
  if (status.ok()) status = WriteCategories(table);
  if (status.ok()) status = WriteSalesTotals(table, numbers);
  if (status.ok()) status = WriteCreditLimits(table);
  if (status.ok()) status = WriteCustomers(table, customers, numbers);
  if (status.ok()) status = WriteOperators(table);
  if (status.ok()) status = WriteTodaysTransactions(table, numbers);
  return status;
}

}  // namespace tools::setup

// The pages of the transaction review worked out from a list of transactions: rows,
// department totals, running totals, the next page, and what a line shows.
#include "controls/transaction_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::BcdReal;
using controls::ListingNames;
using controls::ListingPage;
using controls::ListingTotals;
using data::TransactionRecord;

// The transactions of one type as a list; done past the last.
class ListCursor : public controls::TransactionCursor {
 public:
  // The cursor owns its list, so the tests can pass temporaries.
  explicit ListCursor(std::vector<TransactionRecord> transactions)
      : transactions_(std::move(transactions)) {}
  bool OnTransaction() const override { return next_ < transactions_.size(); }
  const TransactionRecord& Current() const override { return transactions_[next_]; }
  void Next() override { ++next_; }

 private:
  std::vector<TransactionRecord> transactions_;
  // The position outlives a page: a second NextListingPage on the same cursor starts where the
  // first stopped.
  size_t next_ = 0;
};

TransactionRecord Transaction(int department, int pieces, const char* total,
                              const char* name = "Lee") {
  TransactionRecord t;
  t.name = name;
  t.department = static_cast<int16_t>(department);
  t.ticket = "1204";
  t.operator_number = 3;
  t.location = "R12";
  t.pieces = static_cast<int16_t>(pieces);
  t.total = BcdReal::Parse(total);
  return t;
}

std::vector<TransactionRecord> Alike(int count, int department, int pieces, const char* total) {
  return std::vector<TransactionRecord>(static_cast<size_t>(count),
                                        Transaction(department, pieces, total));
}

// Keeps a's transactions ahead of b's. Order matters, because a department's totals line comes
// where the department changes in the list.
std::vector<TransactionRecord> Joined(std::vector<TransactionRecord> a,
                                      const std::vector<TransactionRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Operators 1 and 3 sit in entries 0 and 5, so a lookup by position instead of by number would
    // show the wrong name or none.
    operators_.entries[0] = {"MARY", 1};
    operators_.entries[5] = {"LINDA", 3};
    // Departments are numbered from 0, so these ten are 0 to 9. The last name is longer than its
    // 14-character column, to test the cut.
    departments_.names = {
        "Dry Cleaning", "Shirt Laundry", "Wash & Fold", "Alterations", "Leather",
        "Household",    "Formal",        "Press Only",  "Storage",     "Shoe Repair And Shine"};
  }
  // The rows a page fills, with D for a department totals line and T for a transaction.
  static std::string Shape(const ListingPage& page) {
    std::string shape;
    int row = controls::kFirstListingRow;
    for (const controls::ListingLine& line : page.lines) {
      // Also catches a gap or a repeated row, since the expected row moves on by one for each
      // line, totals lines included.
      EXPECT_EQ(line.row, row++) << "one line a row, from row 5";
      shape += line.department_totals ? 'D' : 'T';
    }
    return shape;
  }

  data::OperatorList operators_;
  data::DepartmentNames departments_;
  // Built before SetUp fills the two lists, and one test changes an operator later still, so the
  // names must be looked up through to the lists and not taken from a copy made here. It must stay
  // declared after them.
  ListingNames names_{operators_, departments_};
};

const char kDepartmentTotals[] = "                            Department Totals  ";
const char kTransactionTotals[] = "                           Transaction Totals  ";

TEST_F(ListingTest, ThirteenOfOneDepartmentFillThePageWithTheTotalsOnRow18) {
  ListCursor cursor(Alike(13, 2, 1, "2.50"));
  ListingTotals totals;
  ListingPage page = controls::NextListingPage(cursor, names_, totals);
  // The transactions take rows 5 to 17 and the totals row 18, the one line that may go below row
  // 17. 13 times 2.50 is 32.50.
  EXPECT_EQ(Shape(page), std::string(13, 'T') + "D");
  EXPECT_EQ(page.lines.back().row, 18);
  EXPECT_EQ(page.lines.back().text, std::string(kDepartmentTotals) + "    13      32.50 ");
  EXPECT_EQ(page.totals, std::string(kTransactionTotals) + "    13      32.50 ");
  EXPECT_FALSE(page.more);
  EXPECT_FALSE(cursor.OnTransaction());
}

TEST_F(ListingTest, PagesGoOnWithTheRunningTotalsDepartmentTotalsStartAgain) {
  // 14 of department 0, then 2 of department 4: the first page ends after 13 of
  // department 0 without its totals, which the second page shows for its part only.
  ListCursor cursor(Joined(Alike(14, 0, 2, "10.00"), Alike(2, 4, 1, "45.25")));
  ListingTotals totals;
  ListingPage first = controls::NextListingPage(cursor, names_, totals);
  // The 14th transaction is of the same department, so the group is not finished after row 17 and
  // no totals line is due. Row 18 stays unused.
  EXPECT_EQ(Shape(first), std::string(13, 'T'));
  EXPECT_TRUE(first.more);
  // These cover just the 13 transactions listed so far: 13 times 2 pieces and 13 times 10.00.
  EXPECT_EQ(first.totals, std::string(kTransactionTotals) + "    26     130.00 ");

  ListingPage second = controls::NextListingPage(cursor, names_, totals);
  EXPECT_EQ(Shape(second), "TDTTD");
  // One transaction of department 0 is left, with 2 pieces and 10.00; the 13 on the first page are
  // not counted again.
  EXPECT_EQ(second.lines[1].text, std::string(kDepartmentTotals) + "     2      10.00 ");
  EXPECT_EQ(second.lines[4].text, std::string(kDepartmentTotals) + "     2      90.50 ");
  // The caller's totals object carries the first page over: 26 + 2 + 2 pieces, and 130.00 + 10.00
  // + 90.50.
  EXPECT_EQ(second.totals, std::string(kTransactionTotals) + "    30     230.50 ");
  EXPECT_FALSE(second.more);
}

TEST_F(ListingTest, DepartmentTotalsTakeARowOfTheirOwn) {
  // Groups of 5, 6 and 4: rows 5-9, totals 10, rows 11-16, totals 17; the page is
  // full, and the last group opens the next one.
  ListCursor cursor(Joined(Joined(Alike(5, 1, 1, "1"), Alike(6, 2, 1, "1")), Alike(4, 3, 1, "1")));
  ListingTotals totals;
  ListingPage page = controls::NextListingPage(cursor, names_, totals);
  EXPECT_EQ(Shape(page), "TTTTTDTTTTTTD");
  EXPECT_TRUE(page.more);
  // The transaction that did not fit is left unread on the cursor; had the page moved past it, the
  // next page would lose it.
  EXPECT_EQ(cursor.Current().department, 3);
  EXPECT_EQ(Shape(controls::NextListingPage(cursor, names_, totals)), "TTTTD");
  // All three groups, 5 + 6 + 4, across both pages.
  EXPECT_EQ(totals.pieces, 15);
}

TEST_F(ListingTest, ALineShowsNamesOperatorsAndDepartmentsOrBlanks) {
  std::string lead = " Lee         ";
  std::string tail = "   1204    R12  ";
  struct Case {
    int department;
    int operator_number;
    const char* department_shown;  // 14 characters
    const char* operator_shown;    // 4 characters
  };
  // Long names are cut to their column, as LINDA to LIND. Departments 12 and -1 lie on either side
  // of the valid 0 to 9, and operators 0 and 33 belong to no named entry; these show blanks of
  // full width, so the columns after them do not shift.
  for (Case c : {Case{1, 3, "Shirt Laundry ", "LIND"}, Case{0, 1, "Dry Cleaning  ", "MARY"},
                 Case{9, 0, "Shoe Repair An", "    "}, Case{1, 33, "Shirt Laundry ", "    "},
                 Case{12, 3, "              ", "LIND"}, Case{-1, 3, "              ", "LIND"}}) {
    SCOPED_TRACE(std::to_string(c.department) + " " + std::to_string(c.operator_number));
    TransactionRecord t = Transaction(c.department, 4, "18.5");
    t.operator_number = static_cast<int16_t>(c.operator_number);
    EXPECT_EQ(controls::TransactionLine(t, names_),
              lead + c.department_shown + tail + c.operator_shown + "     4      18.50 ");
  }
  // A department the store does not have still counts in the totals.
  ListCursor cursor({Transaction(12, 3, "7.25")});
  ListingTotals totals;
  EXPECT_EQ(controls::NextListingPage(cursor, names_, totals).totals,
            std::string(kTransactionTotals) + "     3       7.25 ");
}

TEST_F(ListingTest, BytesTheConsoleWouldObeyShowAsBlanks) {
  // The name holds an escape sequence, a line end and a bell. Each control byte becomes one blank
  // and the printable "[2J" stays, so the text keeps its length.
  TransactionRecord t = Transaction(1, 1, "1", "Ab\x1b[2J\r\n\x07");
  t.location = "R\x1b[H";
  operators_.entries[5].name = "L\x08\tA";
  std::string line = controls::TransactionLine(t, names_);
  EXPECT_EQ(line.substr(0, 13), " Ab [2J      ");
  // The location is set to the right of its field: four characters start one column further left
  // than R12 would, and both end in the same column.
  EXPECT_EQ(line.substr(35, 6), "  R [H");
  EXPECT_EQ(line.substr(43, 4), "L  A");
  // Compared as unsigned, because a byte from 0x80 up would be negative where char is signed and
  // fail the check though it is no control byte.
  for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

TEST_F(ListingTest, TheMenuOfTypesAndTheirNames) {
  std::string codes;
  for (const controls::TransactionType& type : controls::kTransactionTypes) codes += type.code;
  // Menu position and stored code part at the seventh entry: it is shown as 7 but carries code 8,
  // so neither can be worked out from the other by a fixed offset.
  EXPECT_EQ(codes, "1234568") << "Charges are type 8; 7 is not used";
  EXPECT_STREQ(controls::kTransactionTypes[6].menu_text, "7   Charges          ");
  EXPECT_STREQ(controls::kTransactionTypes[6].name, "Charges");
  EXPECT_STREQ(controls::kTransactionTypes[5].name, "Prepays");
}

}  // namespace

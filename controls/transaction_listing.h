// The pages of the review of today's transactions, worked out apart from the
// screen: which line stands on which row, where a department's totals go, the
// running totals of the listing, and whether another page follows.
//
// A page lists transactions on rows 5 to 17, one a row. After the last transaction
// of a department (the next one is of another department, or of another type, or
// the index has nothing more) a department totals line takes the next row, so the
// lines never pass row 18. The transaction totals line of row 20 holds every line
// listed so far, on this page and the pages before; department totals start again
// on every page.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/bcd_real.h"
#include "data/department.h"
#include "data/operator_list.h"
#include "data/transaction.h"

namespace controls {

// A type of the review's menu: its menu text, its code in the index keys, and its
// name in the messages.
struct TransactionType {
  const char* menu_text;
  char code;
  const char* name;
};
// The seven menu rows. The seventh, Charges, has the code '8' ('7' is not used).
extern const std::array<TransactionType, 7> kTransactionTypes;

// Where a listing's transactions come from: the index of the transaction file in
// the program, a list in tests. It stands on a transaction of the listed type, or
// is done (past the type's last, or the index failed, which the index layer has
// already shown to the user).
class TransactionCursor {
 public:
  virtual ~TransactionCursor() = default;
  virtual bool OnTransaction() const = 0;
  // The transaction it stands on; only while OnTransaction().
  virtual const data::TransactionRecord& Current() const = 0;
  virtual void Next() = 0;
};

// What a listing shows from the files beside the transactions.
struct ListingNames {
  const data::OperatorList& operators;
  const data::DepartmentNames& departments;
};

// The totals of a whole listing, across its pages.
struct ListingTotals {
  base::BcdReal pieces;
  base::BcdReal amount;
};

struct ListingLine {
  int row;
  std::string text;
  bool department_totals;  // shown in reverse
};

struct ListingPage {
  std::vector<ListingLine> lines;
  std::string totals;  // the "Transaction Totals" line
  bool more = false;   // another transaction of the type follows
};

constexpr int kFirstListingRow = 5;
constexpr int kLastTransactionRow = 17;
constexpr int kTotalsRow = 20;

// The page that starts at the cursor's transaction; the cursor ends on the first
// transaction of the next page, or done. Adds the page's lines to totals.
ListingPage NextListingPage(TransactionCursor& cursor, const ListingNames& names,
                            ListingTotals& totals);

// One transaction's line: name (10 characters), department name (14), ticket
// number, location (6, right-justified), operator (4), pieces and amount. An
// operator that is 0 or not in the list shows blanks, and so does a department
// number outside 0-9. Characters below 20h, which the console would take for
// commands, show as blanks.
std::string TransactionLine(const data::TransactionRecord& transaction, const ListingNames& names);

}  // namespace controls

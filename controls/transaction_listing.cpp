/*
 * Turns a run of transactions into finished text pages without touching the screen.
 * NextListingPage takes records from the cursor, has TransactionLine format them, and ends a
 * department's run with a subtotal line. It leaves the cursor on the first transaction not yet
 * listed, so calling it again with the same cursor and the same totals continues the listing.
 */
#include "controls/transaction_listing.h"

#include <algorithm>

#include "toolkit/format.h"

namespace controls {

// The review picks an entry by menu row minus 1, so the order here must follow the numbers in the
// menu texts.
const std::array<TransactionType, 7> kTransactionTypes = {{
    {"1   Drop-Ins         ", data::kDropInType, "Drop Ins"},
    {"2   Completes        ", data::kCompleteType, "Completes"},
    {"3   Pick-Ups         ", data::kPickUpType, "Pick Ups"},
    {"4   Adjusts          ", data::kAdjustType, "Adjusts"},
    {"5   Voids            ", data::kVoidType, "Voids"},
    {"6   Prepaids         ", data::kPrepaidType, "Prepays"},
    {"7   Charges          ", data::kChargeType, "Charges"},
}};

namespace {

// The fields are filled in order from the value list in TransactionLine; a field added or moved
// here needs the same change there.
const char kLinePicture[] =
    " \\        \\  \\            \\ ###### \\    \\  \\  \\###### #######.## ";
// The leading blanks bring pieces and amount under the same columns as in kLinePicture.
const char kDepartmentPicture[] =
    "                            Department Totals  ###### #######.## ";
const char kListingPicture[] = "                           Transaction Totals  ###### #######.## ";
const char kNoOperator[] = "   ";
constexpr size_t kOperatorWidth = 4;
constexpr int kLocationWidth = 6;

// The console takes bytes below 20h for commands (escape texts, line ends, the
// bell); inside a listed value they are blanks.
std::string ConsoleSafe(std::string text) {
  // Without the cast, a signed char of 80h or above would be negative, compare below 20h and be
  // blanked too.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  return text;
}

}  // namespace

std::string TransactionLine(const data::TransactionRecord& transaction, const ListingNames& names) {
  std::string operator_text = kNoOperator;
  if (const data::OperatorEntry* entry = names.operators.Find(transaction.operator_number)) {
    operator_text = entry->name.substr(0, kOperatorWidth);
  }
  std::string location =
      toolkit::FormatRight(toolkit::kFormatText, kLocationWidth, 0, transaction.location);
  return ConsoleSafe(toolkit::FormatPicture(
      kLinePicture,
      {transaction.name, names.departments.Of(transaction.department + 1), transaction.ticket,
       location, operator_text, base::BcdReal(transaction.pieces), transaction.total}));
}

ListingPage NextListingPage(TransactionCursor& cursor, const ListingNames& names,
                            ListingTotals& totals) {
  ListingPage page;
  int row = kFirstListingRow;
  // Current() may only be asked while the cursor stands on a transaction, so an empty listing
  // starts with 0 and skips the loop.
  int department = cursor.OnTransaction() ? cursor.Current().department : 0;
  ListingTotals department_totals;
  // Only transactions are held to row 17. One on row 17 that ends its department still puts its
  // subtotal on row 18.
  while (cursor.OnTransaction() && row <= kLastTransactionRow) {
    const data::TransactionRecord& transaction = cursor.Current();
    page.lines.push_back({row++, TransactionLine(transaction, names), false});
    base::BcdReal pieces(transaction.pieces);
    department_totals.pieces += pieces;
    department_totals.amount += transaction.total;
    totals.pieces += pieces;
    totals.amount += transaction.total;
    // transaction refers to the cursor's own record, which Next() may overwrite, so the line and
    // the sums are finished first.
    cursor.Next();
    // A department cut by the page end gets no subtotal here, and the next page's subtotal counts
    // only the rows on that page.
    if (!cursor.OnTransaction() || cursor.Current().department != department) {
      page.lines.push_back({row++,
                            toolkit::FormatPicture(kDepartmentPicture, {department_totals.pieces,
                                                                        department_totals.amount}),
                            true});
      department_totals = ListingTotals();
      if (cursor.OnTransaction()) department = cursor.Current().department;
    }
  }
  page.totals = toolkit::FormatPicture(kListingPicture, {totals.pieces, totals.amount});
  page.more = cursor.OnTransaction();
  return page;
}

}  // namespace controls

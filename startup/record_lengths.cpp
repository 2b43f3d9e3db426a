/*
 * Compares the record lengths in the file table with the least each kind of record needs.
 * CheckRecordLengths asks RecordLengthProblem about each entry it is given, and that looks up the
 * need and takes the length from ResolveFile, so the file table must be loaded first.
 */
#include "startup/record_lengths.h"

#include "data/ar_transaction.h"
#include "data/credit_limit.h"
#include "data/customer.h"
#include "data/department.h"
#include "data/sales_totals.h"
#include "data/store_format.h"
#include "data/transaction.h"
#include "platform/files/dos_path.h"
#include "startup/startup.h"

namespace startup {
namespace {

struct RecordNeed {
  int entry;
  int length;
  const char* record;  // for the message
};

// A data file is checked only if its entry is listed here; an entry missing from this list passes
// at any length.
constexpr std::array<RecordNeed, 7> kNeeds = {{
    {kCustomerFile, data::kCustomerRecordSize, "a customer record"},
    {kTransactionFile, data::kTransactionRecordMinimum, "a transaction record"},
    {kArTransactionFile, data::kArTransactionRecordMinimum, "an A/R transaction"},
    {kDepartmentFile, data::kDepartmentRecordMinimum, "a department record"},
    {kCreditLimitFile, data::kCreditLimitRecordMinimum, "a credit limit record"},
    {kCashTotalsFile, data::kTotalsRecordLength, "a totals record"},
    {kAccrualTotalsFile, data::kTotalsRecordLength, "a totals record"},
}};

// The pointer goes into the constant table, so it stays valid for the whole run; null means the
// entry has no listed need.
const RecordNeed* NeedOf(int entry) {
  for (const RecordNeed& need : kNeeds) {
    if (need.entry == entry) return &need;
  }
  return nullptr;
}

}  // namespace

std::string RecordLengthProblem(const FileTableContents& table, int entry) {
  const RecordNeed* need = NeedOf(entry);
  int length = ResolveFile(table, entry).record_length;
  // A length equal to the need is enough, and longer records are accepted too.
  if (need == nullptr || length >= need->length) return "";
  return "its record length " + std::to_string(length) + " (entry " + std::to_string(entry) +
         " of " + data::store::kFileTableFile + ") is shorter than the " +
         std::to_string(need->length) + " bytes of " + need->record;
}

// Entries are tested in the order given, and the first problem ends the program, so later ones are
// not reported in that run.
void CheckRecordLengths(const FileTableContents& table, std::span<const int> entries) {
  for (int entry : entries) {
    std::string problem = RecordLengthProblem(table, entry);
    if (!problem.empty())
      ConfigurationError(platform::ShownPath(ResolveFile(table, entry).data_path), problem);
  }
}

}  // namespace startup

// Record lengths a store's data files must have for the records the programs keep
// in them. The file table gives each data file its record length; a store whose
// length is too short for its records (an old store made with 64-byte A/R
// transactions, say) would have every write refused and every read damaged, so a
// program refuses such a store at its start, before it reads anything, with one
// message naming the file.
//
// A program checks the files it uses, right after RunStartup:
//   E$ACS1                          customer master (1), A/R transactions (8),
//                                   departments (13), credit limits (15)
//   E$CTL2, review of transactions  transactions (4), departments (13); the A/R
//                                   control and retail control functions use
//                                   sequential files and check nothing
//   E$DPT1                          departments (13), cash totals (18), accrual
//                                   totals (20)
//   E$ZEB                           nothing (it reads no records of its own)
#pragma once

#include <array>
#include <span>
#include <string>

#include "startup/file_table.h"

namespace startup {

inline constexpr std::array<int, 4> kAccountSummaryRecordFiles = {
    kCustomerFile, kArTransactionFile, kDepartmentFile, kCreditLimitFile};
inline constexpr std::array<int, 2> kTransactionReviewRecordFiles = {kTransactionFile,
                                                                     kDepartmentFile};
inline constexpr std::array<int, 3> kDepartmentSalesRecordFiles = {kDepartmentFile, kCashTotalsFile,
                                                                   kAccrualTotalsFile};

// Empty when the entry's record length in the table holds its records (always for
// an entry whose records no program here reads or writes); otherwise what is
// wrong, for the message that names the data file.
std::string RecordLengthProblem(const FileTableContents& table, int entry);

// Ends the program with ConfigurationError for the first of the entries whose
// record length is too short; returns when all are long enough.
void CheckRecordLengths(const FileTableContents& table, std::span<const int> entries);

}  // namespace startup

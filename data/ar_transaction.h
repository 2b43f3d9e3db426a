// A/R transactions: the payments, credits, debits, charges and finance charges of
// the account customers, one per record of the A/R transaction file (file-table
// entry 8), reached through its index (slot 2) by customer code and date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "data/record_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Transaction kinds, item 4.
constexpr std::string_view kArPayment = "1";
constexpr std::string_view kArCreditMemo = "2";
constexpr std::string_view kArDebitMemo = "3";
constexpr std::string_view kArCharge = "4";
constexpr std::string_view kArFinanceCharge = "5";

// Layout: an item record (base/item_record.h) of 14 items, packed from byte 0:
//   item  1  text            branch code (2 characters are printed)
//   item  2  text            (not used by the suite's programs here)
//   item  3  text
//   item  4  text            kind, "1" to "5" above
//   item  5  text            date, MMDDYY
//   item  6  text
//   item  7  16-bit integer  department number 0-9 of a charge (department record
//                            number - 1)
//   item  8  text            reference (9 characters are printed)
//   item  9  16-bit integer
//   item 10  16-bit integer
//   item 11  BcdReal         first amount: part of a payment or credit memo
//   item 12  BcdReal
//   item 13  BcdReal         amount (a payment or credit memo: the rest of it)
//   item 14  BcdReal
// 52 bytes with every text empty, plus the bytes of the texts. A charge of 25.00
// in department 2 on 03/15/24, branch "01", reference "T1234": 02 00 "01", 00 00,
// 00 00, 01 00 "4", 06 00 "031524", 00 00, 02 00, 05 00 "T1234", 00 00, 00 00,
// 8 zero bytes, 8 zero bytes, 42 25 00 00 00 00 00 00, 8 zero bytes (66 bytes).
struct ArTransaction {
  std::string branch;
  std::string item2;
  std::string item3;
  std::string kind;
  std::string date;
  std::string item6;
  int16_t department = 0;
  std::string reference;
  int16_t item9 = 0;
  int16_t item10 = 0;
  base::BcdReal first_amount;
  base::BcdReal item12;
  base::BcdReal amount;
  base::BcdReal item14;

  friend bool operator==(const ArTransaction&, const ArTransaction&) = default;
};

// Room the record needs in its file: the items with every text empty, and the
// texts the suite fills (branch 2, kind 1, date 6, reference 9).
constexpr int kArTransactionRecordMinimum = ItemRecordLength(7, 3, 4, 2 + 1 + 6 + 9);

// On failure *transaction is unchanged.
platform::Status ReadArTransaction(const platform::RandomFile& file, int record,
                                   ArTransaction* transaction);
// Fails, writing nothing, when the items do not fit the file's record length.
platform::Status WriteArTransaction(platform::RandomFile& file, int record,
                                    const ArTransaction& transaction);

// The 20-character index key: the customer code cut or filled with blanks to 10,
// the date as YYMMDD (so that a customer's transactions come in date order across
// a year's end), and the last 4 digits of a sequence number (several on one
// day).
// ("5551234", "031524", 7) gives "5551234   2403150007".
std::string ArTransactionKey(std::string_view customer_code, std::string_view date_mmddyy,
                             int sequence);
constexpr int kArTransactionKeyLength = 20;

// Records in a file of file_bytes bytes, rounded to a whole record; 0 when the
// record length is not above 0 or the file is missing (file_bytes below 0). Not
// limited to 16 bits.
uint32_t TransactionCount(long long file_bytes, int record_length);

}  // namespace data

// Today's transactions: the counter's drop-ins, completions, pick-ups, adjustments,
// voids, prepayments and charges, one per record of the transaction file
// (file-table entry 4), reached through its index (slot 4), whose keys begin with
// the transaction type code so that the transactions of a type lie together.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "data/record_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Type codes, the first character of an index key. Code '7' is not used.
constexpr char kDropInType = '1';
constexpr char kCompleteType = '2';
constexpr char kPickUpType = '3';
constexpr char kAdjustType = '4';
constexpr char kVoidType = '5';
constexpr char kPrepaidType = '6';
constexpr char kChargeType = '8';

// Layout: an item record (base/item_record.h) of 23 items, packed from byte 0:
//   item  1     text            name (the customer's)
//   item  2     text            eight "~" in a cleared record
//   item  3     text
//   item  4     16-bit integer  department number 0-9 (department - 1)
//   item  5     text            ticket number, a whole number as text
//   item  6     text
//   item  7     text
//   item  8     16-bit integer  operator number; 0: no operator
//   item  9     text            location
//   item 10     16-bit integer  pieces
//   item 11     16-bit integer
//   item 12     BcdReal
//   item 13     BcdReal         total amount
//   item 14     BcdReal
//   item 15     BcdReal
//   item 16     16-bit integer
//   items 17-22 6 x text
//   item 23     BcdReal
// 76 bytes with every text empty, plus the bytes of the texts. A cleared record
// with name "Lee", department number 1, ticket "1204", operator 3, location "R12",
// 4 pieces and a total of 18.50: 03 00 "Lee", 08 00 "~~~~~~~~", 00 00, 01 00,
// 04 00 "1204", 00 00, 00 00, 03 00, 03 00 "R12", 04 00, 00 00, 8 zero bytes,
// 42 18 50 00 00 00 00 00, 8 zero bytes, 8 zero bytes, 00 00, 6 x 00 00, 8 zero
// bytes (94 bytes).
struct TransactionRecord {
  // A default record is the cleared one: every text empty but item 2, every number 0.
  std::string name;
  std::string item2 = "~~~~~~~~";
  std::string item3;
  int16_t department = 0;
  std::string ticket;
  std::string item6;
  std::string item7;
  int16_t operator_number = 0;
  std::string location;
  int16_t pieces = 0;
  int16_t item11 = 0;
  base::BcdReal item12;
  base::BcdReal total;
  base::BcdReal item14;
  base::BcdReal item15;
  int16_t item16 = 0;
  std::array<std::string, 6> items17_22;
  base::BcdReal item23;

  friend bool operator==(const TransactionRecord&, const TransactionRecord&) = default;
};

// Room the record needs in its file: the items with every text empty, and the
// texts the counter fills (a name of 30, item 2's 8, a ticket of 6, a location of 6).
constexpr int kTransactionRecordMinimum = ItemRecordLength(13, 5, 5, 30 + 8 + 6 + 6);

// On failure *transaction is unchanged.
platform::Status ReadTransaction(const platform::RandomFile& file, int record,
                                 TransactionRecord* transaction);
// Fails, writing nothing, when the items do not fit the file's record length.
platform::Status WriteTransaction(platform::RandomFile& file, int record,
                                  const TransactionRecord& transaction);

// The index key: the type code and the ticket number right-justified in 6 digits
// with leading zeros, so that within a type the transactions come in ticket order
// (kDropInType, "1204" gives "1001204").
std::string TransactionKey(char type, std::string_view ticket);
constexpr int kTransactionKeyLength = 12;

}  // namespace data

// Item records: the records of the suite's random files that hold an ordered list
// of typed items (department, totals, category, A/R transaction, credit limit and
// transaction records). A record is read and written whole, all items in order;
// a program that changes some items reads the record first and writes all back.
//
// Layout, every program alike: the items are packed one after another from byte 0,
// the rest of the record is zero bytes.
//   text             2-byte little-endian length n, then its n bytes
//   16-bit integer   2 bytes, little-endian two's complement
//   BcdReal          its 8-byte stored form (bcd_real.h)
// A record that was never written (all zero) therefore reads as empty texts, zero
// integers and zero reals, whatever items the reader asks for.
//
// Also here: the 4-byte money fields of the customer record, IEEE 754 binary32
// little-endian, which are rounded to two decimals when read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bcd_real.h"
#include "platform/status.h"

namespace base {

// Packs items into a record of a fixed length. Items that do not fit, or a text
// longer than 65535 bytes, make Finish() fail without producing anything.
class ItemWriter {
 public:
  explicit ItemWriter(int record_length);

  void AddText(std::string_view text);
  void AddInteger(int16_t value);
  void AddReal(const BcdReal& value);
  // A number as its 8 stored bytes, also those of a damaged one read from a record,
  // which go back unchanged.
  void AddStoredReal(std::string_view stored);

  // The whole record, zero-filled to its length. On failure record is unchanged
  // and the message names the first item that did not fit.
  platform::Status Finish(std::string* record) const;

 private:
  void Append(std::string_view bytes);
  // Fails the record, naming the current item, unless it failed already.
  void Refuse(const std::string& why);
  int record_length_;
  int item_count_ = 0;
  std::string bytes_;
  platform::Status status_;
};

// Reads the items of a record in order. The first damaged item (a text or number
// running past the end of the record, a number that is not decimal) stops the
// reading: it and every later item read as empty or zero, and status() says what
// was wrong. record must outlive the reader.
class ItemReader {
 public:
  explicit ItemReader(std::string_view record);

  std::string Text();
  // The same text where it lies in the record, for a reader that copies it into room
  // of its own.
  std::string_view TextView();
  int16_t Integer();
  BcdReal Real();

  const platform::Status& status() const { return status_; }

 private:
  // The next length bytes, or nothing (and a failed status) when they run past the end.
  std::string_view Take(size_t length, const char* kind);
  std::string_view record_;
  size_t pos_ = 0;
  int item_count_ = 0;
  platform::Status status_;
};

// A whole record as a list, for code that keeps items it does not interpret.
enum class ItemKind { kText, kInteger, kReal };
using Item = std::variant<std::string, int16_t, BcdReal>;

// Reads one item of each kind, in order. On failure items is unchanged.
platform::Status ReadItems(std::string_view record, std::span<const ItemKind> kinds,
                           std::vector<Item>* items);
// Packs the items into a record of record_length bytes. On failure record is unchanged.
platform::Status WriteItems(std::span<const Item> items, int record_length, std::string* record);

// A money field of the customer record: 4 bytes of IEEE 754 binary32, little-endian.
constexpr int kMoneyFieldSize = 4;
// Reads the field rounded to two decimals. A field that is not a number (NaN or
// infinite) fails, leaving value unchanged.
platform::Status ReadMoney(std::string_view field, BcdReal* value);
// The nearest binary32 of value; beyond the binary32 range, the largest of its sign,
// and below it, 0.
std::string MoneyField(const BcdReal& value);

}  // namespace base

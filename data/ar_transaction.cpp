/*
 * Reads and writes A/R transaction records by number, builds their index keys and counts the
 * records of a file. Both directions go through kCodec, which walks the one field list, so they
 * cannot disagree about the layout. The key starts with CustomerKey's fixed-width code, and its
 * other parts are brought to fixed widths too.
 */
#include "data/ar_transaction.h"

#include "data/customer.h"
#include "data/record_codec.h"

namespace data {
namespace {

// The layout in ar_transaction.h, walked by the one reader and the one writer.
constexpr auto kFields = [](auto& items, auto& transaction) {
  items.Text(transaction.branch);
  items.Text(transaction.item2);
  items.Text(transaction.item3);
  items.Text(transaction.kind);
  items.Text(transaction.date);
  items.Text(transaction.item6);
  items.Integer(transaction.department);
  items.Text(transaction.reference);
  items.Integer(transaction.item9);
  items.Integer(transaction.item10);
  items.Real(transaction.first_amount);
  items.Real(transaction.item12);
  items.Real(transaction.amount);
  items.Real(transaction.item14);
};

constexpr RecordCodec<ArTransaction> kCodec = FieldCodec<ArTransaction>(kFields);

// The key holds the sequence number's last four digits.
constexpr int kSequenceLimit = 10000;

}  // namespace

platform::Status ReadArTransaction(const platform::RandomFile& file, int record,
                                   ArTransaction* transaction) {
  return kCodec.Read(file, record, transaction);
}

platform::Status WriteArTransaction(platform::RandomFile& file, int record,
                                    const ArTransaction& transaction) {
  return kCodec.Write(file, record, transaction);
}

std::string ArTransactionKey(std::string_view customer_code, std::string_view date_mmddyy,
                             int sequence) {
  std::string date(date_mmddyy.substr(0, 6));
  // A short date is filled out because substr(4, 2) throws on fewer than four characters.
  date.resize(6, ' ');
  // The second step lifts a negative remainder into 0 to 9999: -1 gives 9999, 12345 gives 2345.
  int kept = (sequence % kSequenceLimit + kSequenceLimit) % kSequenceLimit;
  // 7 becomes 10007, and dropping the leading 1 leaves "0007".
  std::string digits = std::to_string(kSequenceLimit + kept).substr(1);
  return CustomerKey(customer_code) + date.substr(4, 2) + date.substr(0, 4) + digits;
}

uint32_t TransactionCount(long long file_bytes, int record_length) {
  if (record_length <= 0 || file_bytes <= 0) return 0;
  long long length = record_length;
  // With 66-byte records, 98 bytes give 131 / 66 = 1 and 99 give 132 / 66 = 2.
  return static_cast<uint32_t>((file_bytes + length / 2) / length);
}

}  // namespace data

#include "data/ar_transaction.h"

#include "base/item_record.h"
#include "data/customer.h"

namespace data {
namespace {

// The one reader and the one writer of the layout in ar_transaction.h. The reader
// takes every item before it changes the transaction, whose texts keep their room.
platform::Status DecodeArTransaction(std::string_view bytes, ArTransaction* transaction) {
  base::ItemReader in(bytes);
  const std::string_view branch = in.TextView();
  const std::string_view item2 = in.TextView();
  const std::string_view item3 = in.TextView();
  const std::string_view kind = in.TextView();
  const std::string_view date = in.TextView();
  const std::string_view item6 = in.TextView();
  const int16_t department = in.Integer();
  const std::string_view reference = in.TextView();
  const int16_t item9 = in.Integer();
  const int16_t item10 = in.Integer();
  const base::BcdReal first_amount = in.Real();
  const base::BcdReal item12 = in.Real();
  const base::BcdReal amount = in.Real();
  const base::BcdReal item14 = in.Real();
  if (!in.status().ok()) return in.status();
  transaction->branch.assign(branch);
  transaction->item2.assign(item2);
  transaction->item3.assign(item3);
  transaction->kind.assign(kind);
  transaction->date.assign(date);
  transaction->item6.assign(item6);
  transaction->department = department;
  transaction->reference.assign(reference);
  transaction->item9 = item9;
  transaction->item10 = item10;
  transaction->first_amount = first_amount;
  transaction->item12 = item12;
  transaction->amount = amount;
  transaction->item14 = item14;
  return platform::Status::Ok();
}

platform::Status EncodeArTransaction(const ArTransaction& transaction, int record_length,
                                     std::string* bytes) {
  base::ItemWriter out(record_length);
  out.AddText(transaction.branch);
  out.AddText(transaction.item2);
  out.AddText(transaction.item3);
  out.AddText(transaction.kind);
  out.AddText(transaction.date);
  out.AddText(transaction.item6);
  out.AddInteger(transaction.department);
  out.AddText(transaction.reference);
  out.AddInteger(transaction.item9);
  out.AddInteger(transaction.item10);
  out.AddReal(transaction.first_amount);
  out.AddReal(transaction.item12);
  out.AddReal(transaction.amount);
  out.AddReal(transaction.item14);
  return out.Finish(bytes);
}

// The key holds the sequence number's last four digits.
constexpr int kSequenceLimit = 10000;

}  // namespace

platform::Status ReadArTransaction(const platform::RandomFile& file, int record,
                                   ArTransaction* transaction) {
  return ReadRecord(file, record, [&](std::string_view bytes) {
    return DecodeArTransaction(bytes, transaction);
  });
}

platform::Status WriteArTransaction(platform::RandomFile& file, int record,
                                    const ArTransaction& transaction) {
  return WriteRecord(file, record, [&](int record_length, std::string* bytes) {
    return EncodeArTransaction(transaction, record_length, bytes);
  });
}

std::string ArTransactionKey(std::string_view customer_code, std::string_view date_mmddyy,
                             int sequence) {
  std::string date(date_mmddyy.substr(0, 6));
  date.resize(6, ' ');
  int kept = (sequence % kSequenceLimit + kSequenceLimit) % kSequenceLimit;
  std::string digits = std::to_string(kSequenceLimit + kept).substr(1);
  return CustomerKey(customer_code) + date.substr(4, 2) + date.substr(0, 4) + digits;
}

uint32_t TransactionCount(long long file_bytes, int record_length) {
  if (record_length <= 0 || file_bytes <= 0) return 0;
  long long length = record_length;
  return static_cast<uint32_t>((file_bytes + length / 2) / length);
}

}  // namespace data

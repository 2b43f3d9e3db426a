#include "data/ar_transaction.h"

#include "base/item_record.h"
#include "data/customer.h"

namespace data {
namespace {

// The one reader and the one writer of the layout in ar_transaction.h.
platform::Status DecodeArTransaction(std::string_view bytes, ArTransaction* transaction) {
  base::ItemReader in(bytes);
  ArTransaction read;
  read.branch = in.Text();
  read.item2 = in.Text();
  read.item3 = in.Text();
  read.kind = in.Text();
  read.date = in.Text();
  read.item6 = in.Text();
  read.department = in.Integer();
  read.reference = in.Text();
  read.item9 = in.Integer();
  read.item10 = in.Integer();
  read.first_amount = in.Real();
  read.item12 = in.Real();
  read.amount = in.Real();
  read.item14 = in.Real();
  if (!in.status().ok()) return in.status();
  *transaction = std::move(read);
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

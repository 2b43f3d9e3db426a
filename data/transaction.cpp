#include "data/transaction.h"

#include "base/item_record.h"
#include "services/text.h"

namespace data {
namespace {

// The one reader and the one writer of the layout in transaction.h.
platform::Status DecodeTransaction(std::string_view bytes, TransactionRecord* transaction) {
  base::ItemReader in(bytes);
  TransactionRecord read;
  read.name = in.Text();
  read.item2 = in.Text();
  read.item3 = in.Text();
  read.department = in.Integer();
  read.ticket = in.Text();
  read.item6 = in.Text();
  read.item7 = in.Text();
  read.operator_number = in.Integer();
  read.location = in.Text();
  read.pieces = in.Integer();
  read.item11 = in.Integer();
  read.item12 = in.Real();
  read.total = in.Real();
  read.item14 = in.Real();
  read.item15 = in.Real();
  read.item16 = in.Integer();
  for (std::string& text : read.items17_22) text = in.Text();
  read.item23 = in.Real();
  if (!in.status().ok()) return in.status();
  *transaction = std::move(read);
  return platform::Status::Ok();
}

platform::Status EncodeTransaction(const TransactionRecord& transaction, int record_length,
                                   std::string* bytes) {
  base::ItemWriter out(record_length);
  out.AddText(transaction.name);
  out.AddText(transaction.item2);
  out.AddText(transaction.item3);
  out.AddInteger(transaction.department);
  out.AddText(transaction.ticket);
  out.AddText(transaction.item6);
  out.AddText(transaction.item7);
  out.AddInteger(transaction.operator_number);
  out.AddText(transaction.location);
  out.AddInteger(transaction.pieces);
  out.AddInteger(transaction.item11);
  out.AddReal(transaction.item12);
  out.AddReal(transaction.total);
  out.AddReal(transaction.item14);
  out.AddReal(transaction.item15);
  out.AddInteger(transaction.item16);
  for (const std::string& text : transaction.items17_22) out.AddText(text);
  out.AddReal(transaction.item23);
  return out.Finish(bytes);
}

constexpr size_t kTicketDigits = 6;

}  // namespace

platform::Status ReadTransaction(const platform::RandomFile& file, int record,
                                 TransactionRecord* transaction) {
  return ReadRecord(file, record,
                    [&](std::string_view bytes) { return DecodeTransaction(bytes, transaction); });
}

platform::Status WriteTransaction(platform::RandomFile& file, int record,
                                  const TransactionRecord& transaction) {
  return WriteRecord(file, record, [&](int record_length, std::string* bytes) {
    return EncodeTransaction(transaction, record_length, bytes);
  });
}

std::string TransactionKey(char type, std::string_view ticket) {
  std::string number = services::TrimBlanks(ticket);
  if (number.size() < kTicketDigits) number.insert(0, kTicketDigits - number.size(), '0');
  return std::string(1, type) + number;
}

}  // namespace data

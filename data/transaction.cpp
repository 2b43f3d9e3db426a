/*
 * Reads and writes transaction records through one codec built from a single field list, so both
 * directions agree on the order and kind of the items, and builds the index key from type and
 * ticket.
 */
#include "data/transaction.h"

#include "data/record_codec.h"
#include "services/text.h"

namespace data {
namespace {

// The layout in transaction.h, walked by the one reader and the one writer.
constexpr auto kFields = [](auto& items, auto& transaction) {
  // The order of these calls is the order of the items on disk; moving, adding or dropping one
  // makes stored records read wrongly.
  items.Text(transaction.name);
  items.Text(transaction.item2);
  items.Text(transaction.item3);
  items.Integer(transaction.department);
  items.Text(transaction.ticket);
  items.Text(transaction.item6);
  items.Text(transaction.item7);
  items.Integer(transaction.operator_number);
  items.Text(transaction.location);
  items.Integer(transaction.pieces);
  items.Integer(transaction.item11);
  items.Real(transaction.item12);
  items.Real(transaction.total);
  items.Real(transaction.item14);
  items.Real(transaction.item15);
  items.Integer(transaction.item16);
  for (auto& text : transaction.items17_22) items.Text(text);
  items.Real(transaction.item23);
};

constexpr RecordCodec<TransactionRecord> kCodec = FieldCodec<TransactionRecord>(kFields);

constexpr size_t kTicketDigits = 6;

}  // namespace

platform::Status ReadTransaction(const platform::RandomFile& file, int record,
                                 TransactionRecord* transaction) {
  return kCodec.Read(file, record, transaction);
}

platform::Status WriteTransaction(platform::RandomFile& file, int record,
                                  const TransactionRecord& transaction) {
  return kCodec.Write(file, record, transaction);
}

std::string TransactionKey(char type, std::string_view ticket) {
  std::string number = services::TrimBlanks(ticket);
  // Keys compare as text, so without the zeros "950" would come after "1204". Only short numbers
  // are padded: "950" becomes "000950", a blank ticket "000000", and more than six characters stay
  // whole.
  if (number.size() < kTicketDigits) number.insert(0, kTicketDigits - number.size(), '0');
  return std::string(1, type) + number;
}

}  // namespace data

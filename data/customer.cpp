/*
 * Converts customer records between their fixed-width bytes and CustomerRecord. Two tables give
 * the place and the member of each text and money field, and decoding and encoding both loop over
 * them, so a change of layout is made in one place. A read can be limited to the fields the
 * account summary uses; the others then come back empty or at their default. Texts are trimmed on
 * the way in and filled out to their width on the way out.
 */
#include "data/customer.h"

#include <algorithm>
#include <array>

#include "base/item_record.h"
#include "data/record_codec.h"
#include "platform/files/dos_path.h"
#include "services/text.h"

namespace data {
namespace {

enum class Justify { kLeft, kRight };

// Whether the account summary reads a field (prints it, or selects by it).
enum class Summary { kReads, kSkips };
constexpr Summary S = Summary::kReads;
constexpr Summary x = Summary::kSkips;

// The member pointer lets one loop reach every text of a record. The justification matters to
// encoding alone, as decoding trims both sides of nearly every field.
struct TextField {
  int number;
  int first;  // byte, from 1
  int width;
  std::string CustomerRecord::*member;
  Summary summary;
  Justify justify = Justify::kLeft;
};

// No width is kept here: each amount takes base::kMoneyFieldSize bytes.
struct MoneyField {
  int number;
  int first;
  base::BcdReal CustomerRecord::*member;
  Summary summary;
};

// The layout of customer.h, the one table both directions use.
using C = CustomerRecord;
// The fields lie end to end, so each first is the one before plus its width (2 + 10 = 12); field
// 41 follows the amounts, at byte 243. The array size must match the entries: with one too few,
// the last would be zeroed and the loops would follow a null member pointer.
constexpr std::array<TextField, 26> kTextFields = {{
    {1, 1, 1, &C::status, S},
    {2, 2, 10, &C::code, S},
    {3, 12, 30, &C::name, S},
    {4, 42, 15, &C::name2, S},
    {5, 57, 25, &C::field5, x},
    {6, 82, 20, &C::field6, x},
    {7, 102, 15, &C::field7, x},
    {8, 117, 2, &C::field8, x},
    {9, 119, 9, &C::zip_code, x},
    {10, 128, 6, &C::field10, x},
    {11, 134, 2, &C::type, S},
    {12, 136, 2, &C::field12, x},
    {13, 138, 2, &C::billing_cycle, S, Justify::kRight},
    {14, 140, 2, &C::field14, x},
    {15, 142, 2, &C::branch, S},
    {16, 144, 2, &C::field16, x},
    {17, 146, 1, &C::field17, x},
    {18, 147, 2, &C::message_code, S},
    {19, 149, 2, &C::terms_code, S},
    {20, 151, 2, &C::field20, x},
    {21, 153, 2, &C::credit_limit_code, S, Justify::kRight},
    {22, 155, 15, &C::field22, x},
    {23, 170, 6, &C::last_roll_date, S},
    {24, 176, 6, &C::last_payment_date, S},
    {25, 182, 1, &C::finance_charges, S},
    {41, 243, 6, &C::field41, x},
}};

constexpr std::array<MoneyField, 15> kMoneyFields = {{
    {26, 183, &C::payments, S},
    {27, 187, &C::money27, x},
    {28, 191, &C::money28, x},
    {29, 195, &C::money29, x},
    {30, 199, &C::money30, x},
    {31, 203, &C::money31, x},
    {32, 207, &C::previous_balance, S},
    {33, 211, &C::balance, S},
    {34, 215, &C::charges, S},
    {35, 219, &C::age1, S},
    {36, 223, &C::age2, S},
    {37, 227, &C::age3, S},
    {38, 231, &C::money38, x},
    {39, 235, &C::finance_charge, S},
    {40, 239, &C::money40, x},
}};

// These are field numbers as in the table's first column, not indexes into it.
constexpr int kCodeField = 2;
constexpr int kSecondNameField = 4;
// A code whose first seven characters read as a number above 0 is a telephone number.
constexpr size_t kCodeNumberLength = 7;
constexpr int kWidestText = 30;
// TakeText copies a field into a buffer of kWidestText bytes, which a wider field would overrun.
static_assert(std::all_of(kTextFields.begin(), kTextFields.end(),
                          [](const TextField& field) { return field.width <= kWidestText; }));

// Decoding and encoding use the tables' offsets without testing the length themselves, so shorter
// records are refused here. Longer ones are accepted.
platform::Status CheckLength(const platform::RandomFile& file) {
  if (file.record_length() >= kCustomerRecordSize) return platform::Status::Ok();
  return platform::Status::Error("File " + platform::ShownPath(file.dos_path()) +
                                 " has records of " + std::to_string(file.record_length()) +
                                 " bytes; a customer record needs " +
                                 std::to_string(kCustomerRecordSize));
}

bool Reads(Summary summary, CustomerFields fields) {
  return fields == CustomerFields::kAll || summary == Summary::kReads;
}

// The text of a field as read, into text (whose room is used again).
void TakeText(const TextField& field, std::string_view stored, std::string* text) {
  char blanked[kWidestText];
  // Zero bytes count as blanks, so a field of zeros reads as an empty one.
  std::replace_copy(stored.begin(), stored.end(), blanked, '\0', ' ');
  std::string_view read(blanked, stored.size());
  const size_t last = read.find_last_not_of(' ');
  // Such a code keeps its full width, blanks included: "0000000" comes back with its three
  // trailing blanks, while "5551234" loses them.
  if (field.number == kCodeField &&
      !(base::BcdReal::Parse(read.substr(0, kCodeNumberLength)) > 0)) {
    text->assign(read);
    return;
  }
  // This has to come before the trimming: in a blank field find_first_not_of finds nothing, and
  // its npos is no valid length for remove_prefix.
  if (last == std::string_view::npos) {
    text->clear();
    return;
  }
  read = read.substr(0, last + 1);
  // The second name keeps its leading blanks. Elsewhere they go, so a right-justified " 3" reads
  // as "3".
  if (field.number != kSecondNameField) read.remove_prefix(read.find_first_not_of(' '));
  text->assign(read);
}

platform::Status DecodeCustomer(std::string_view bytes, CustomerRecord* customer,
                                CustomerFields fields) {
  // The money first: a damaged field leaves the customer as it was.
  std::array<base::BcdReal, kMoneyFields.size()> money;
  for (size_t i = 0; i < kMoneyFields.size(); ++i) {
    const MoneyField& field = kMoneyFields[i];
    if (!Reads(field.summary, fields)) continue;
    platform::Status status =
        base::ReadMoney(bytes.substr(field.first - 1, base::kMoneyFieldSize), &money[i]);
    if (!status.ok()) {
      return platform::Status::OfKind(
          status.kind(), "field " + std::to_string(field.number) + ": " + status.message());
    }
  }
  // Amounts that were skipped are stored too, at their default, so a customer object used for
  // several reads keeps none from the record before.
  for (size_t i = 0; i < kMoneyFields.size(); ++i) customer->*kMoneyFields[i].member = money[i];
  for (const TextField& field : kTextFields) {
    std::string* text = &(customer->*field.member);
    if (Reads(field.summary, fields)) {
      TakeText(field, bytes.substr(field.first - 1, field.width), text);
    } else {
      // Cleared for the same reason: an old text must not pass for this record's.
      text->clear();
    }
  }
  return platform::Status::Ok();
}

// Bytes past the last field of the tables stay zero. *bytes is assigned at the end, so a failure
// leaves it alone.
platform::Status EncodeCustomer(const CustomerRecord& customer, int record_length,
                                std::string* bytes) {
  std::string record(static_cast<size_t>(record_length), '\0');
  for (const TextField& field : kTextFields) {
    const std::string& text = customer.*field.member;
    size_t width = static_cast<size_t>(field.width);
    // A text that is too wide fails the whole record instead of being cut.
    if (text.size() > width) {
      return platform::Status::Error("field " + std::to_string(field.number) + " holds \"" + text +
                                     "\", wider than its " + std::to_string(width) + " characters");
    }
    std::string blanks(width - text.size(), ' ');
    // Blanks and text together are exactly width bytes, so the replacement shifts nothing after
    // it. A billing cycle of "5" becomes " 5", a type of "5" becomes "5 ".
    record.replace(field.first - 1, width,
                   field.justify == Justify::kRight ? blanks + text : text + blanks);
  }
  for (const MoneyField& field : kMoneyFields) {
    record.replace(field.first - 1, base::kMoneyFieldSize,
                   base::MoneyField(customer.*field.member));
  }
  *bytes = std::move(record);
  return platform::Status::Ok();
}

constexpr RecordCodec<CustomerRecord, CustomerFields> kCodec(DecodeCustomer, EncodeCustomer,
                                                             CheckLength);

}  // namespace

// A customer read with fewer than all fields must not be written back: encoding stores every
// field, so the skipped ones would be lost from the file.
platform::Status ReadCustomer(const platform::RandomFile& file, int record,
                              CustomerRecord* customer, CustomerFields fields) {
  return kCodec.Read(file, record, customer, fields);
}

platform::Status WriteCustomer(platform::RandomFile& file, int record,
                               const CustomerRecord& customer) {
  return kCodec.Write(file, record, customer);
}

// Cuts or fills the code but does not trim it, so leading blanks count in the key.
// ArTransactionKey puts its date right after this and relies on the fixed width.
std::string CustomerKey(std::string_view code) {
  std::string key(code.substr(0, kCustomerCodeWidth));
  key.resize(kCustomerCodeWidth, ' ');
  return key;
}

}  // namespace data

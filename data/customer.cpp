#include "data/customer.h"

#include <algorithm>
#include <array>

#include "base/item_record.h"
#include "data/record_file.h"
#include "services/text.h"

namespace data {
namespace {

enum class Justify { kLeft, kRight };

struct TextField {
  int number;
  int first;  // byte, from 1
  int width;
  std::string CustomerRecord::*member;
  Justify justify = Justify::kLeft;
};

struct MoneyField {
  int number;
  int first;
  base::BcdReal CustomerRecord::*member;
};

// The layout of customer.h, the one table both directions use.
using C = CustomerRecord;
constexpr std::array<TextField, 26> kTextFields = {{
    {1, 1, 1, &C::status},
    {2, 2, 10, &C::code},
    {3, 12, 30, &C::name},
    {4, 42, 15, &C::name2},
    {5, 57, 25, &C::field5},
    {6, 82, 20, &C::field6},
    {7, 102, 15, &C::field7},
    {8, 117, 2, &C::field8},
    {9, 119, 9, &C::zip_code},
    {10, 128, 6, &C::field10},
    {11, 134, 2, &C::type},
    {12, 136, 2, &C::field12},
    {13, 138, 2, &C::billing_cycle, Justify::kRight},
    {14, 140, 2, &C::field14},
    {15, 142, 2, &C::branch},
    {16, 144, 2, &C::field16},
    {17, 146, 1, &C::field17},
    {18, 147, 2, &C::message_code},
    {19, 149, 2, &C::terms_code},
    {20, 151, 2, &C::field20},
    {21, 153, 2, &C::credit_limit_code, Justify::kRight},
    {22, 155, 15, &C::field22},
    {23, 170, 6, &C::last_roll_date},
    {24, 176, 6, &C::last_payment_date},
    {25, 182, 1, &C::finance_charges},
    {41, 243, 6, &C::field41},
}};

constexpr std::array<MoneyField, 15> kMoneyFields = {{
    {26, 183, &C::payments},
    {27, 187, &C::money27},
    {28, 191, &C::money28},
    {29, 195, &C::money29},
    {30, 199, &C::money30},
    {31, 203, &C::money31},
    {32, 207, &C::previous_balance},
    {33, 211, &C::balance},
    {34, 215, &C::charges},
    {35, 219, &C::age1},
    {36, 223, &C::age2},
    {37, 227, &C::age3},
    {38, 231, &C::money38},
    {39, 235, &C::finance_charge},
    {40, 239, &C::money40},
}};

constexpr int kCodeField = 2;
constexpr int kSecondNameField = 4;
// A code whose first seven characters read as a number above 0 is a telephone number.
constexpr size_t kCodeNumberLength = 7;

platform::Status CheckLength(const platform::RandomFile& file) {
  if (file.record_length() >= kCustomerRecordSize) return platform::Status::Ok();
  return platform::Status::Error(
      "File " + file.dos_path() + " has records of " + std::to_string(file.record_length()) +
      " bytes; a customer record needs " + std::to_string(kCustomerRecordSize));
}

std::string TextOf(const TextField& field, std::string_view stored) {
  std::string text(stored);
  std::replace(text.begin(), text.end(), '\0', ' ');
  if (field.number == kCodeField) {
    if (base::BcdReal::Parse(std::string_view(text).substr(0, kCodeNumberLength)) > 0)
      return services::TrimBlanks(text);
    return text;
  }
  if (field.number == kSecondNameField) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  return services::TrimBlanks(text);
}

platform::Status DecodeCustomer(std::string_view bytes, CustomerRecord* customer) {
  CustomerRecord read;
  for (const TextField& field : kTextFields) {
    read.*field.member = TextOf(field, bytes.substr(field.first - 1, field.width));
  }
  for (const MoneyField& field : kMoneyFields) {
    platform::Status status = base::ReadMoney(bytes.substr(field.first - 1, base::kMoneyFieldSize),
                                              &(read.*field.member));
    if (!status.ok()) {
      return platform::Status::Error("field " + std::to_string(field.number) + ": " +
                                     status.message());
    }
  }
  *customer = std::move(read);
  return platform::Status::Ok();
}

platform::Status EncodeCustomer(const CustomerRecord& customer, int record_length,
                                std::string* bytes) {
  std::string record(static_cast<size_t>(record_length), '\0');
  for (const TextField& field : kTextFields) {
    const std::string& text = customer.*field.member;
    size_t width = static_cast<size_t>(field.width);
    if (text.size() > width) {
      return platform::Status::Error("field " + std::to_string(field.number) + " holds \"" + text +
                                     "\", wider than its " + std::to_string(width) + " characters");
    }
    std::string blanks(width - text.size(), ' ');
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

}  // namespace

platform::Status ReadCustomer(const platform::RandomFile& file, int record,
                              CustomerRecord* customer) {
  platform::Status status = CheckLength(file);
  if (!status.ok()) return status;
  return ReadRecord(file, record,
                    [&](std::string_view bytes) { return DecodeCustomer(bytes, customer); });
}

platform::Status WriteCustomer(platform::RandomFile& file, int record,
                               const CustomerRecord& customer) {
  platform::Status status = CheckLength(file);
  if (!status.ok()) return status;
  return WriteRecord(file, record, [&](int record_length, std::string* bytes) {
    return EncodeCustomer(customer, record_length, bytes);
  });
}

std::string CustomerKey(std::string_view code) {
  std::string key(code.substr(0, kCustomerCodeWidth));
  key.resize(kCustomerCodeWidth, ' ');
  return key;
}

}  // namespace data

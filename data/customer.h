// Customer records: the customer master (file-table entry 1), one customer per
// record at fixed byte positions, reached through the customer index (slot 1, key
// the customer code). The account summary reads them; the demo store writes them.
#pragma once

#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Layout, bytes counted from 1. 248 bytes are defined; the rest of the record, up
// to the file's record length, is zero when written and not read. Texts are filled
// with blanks to their width, left-justified, except those marked R (right-
// justified, as " 3"); money is 4 bytes of IEEE 754 binary32, little-endian
// (base::MoneyField), rounded to cents when read. S marks the fields the account
// summary reads.
//   no.  bytes    width         member               meaning
// S  1   1          1   text    status               "O" for a customer in use
// S  2   2-11      10   text    code                 customer code (the telephone)
// S  3   12-41     30   text    name                 first part of the name
// S  4   42-56     15   text    name2                second part of the name
//    5   57-81     25   text    field5
//    6   82-101    20   text    field6
//    7   102-116   15   text    field7
//    8   117-118    2   text    field8
//    9   119-127    9   text    zip_code
//   10   128-133    6   text    field10
// S 11   134-135    2   text    type                 "A" (and a blank): account customer
//   12   136-137    2   text    field12
// S 13   138-139    2   text R  billing_cycle
//   14   140-141    2   text    field14
// S 15   142-143    2   text    branch
//   16   144-145    2   text    field16
//   17   146        1   text    field17
// S 18   147-148    2   text    message_code         statement message code
// S 19   149-150    2   text    terms_code           payment terms code
//   20   151-152    2   text    field20
// S 21   153-154    2   text R  credit_limit_code    record of the credit limit file, 0: none
//   22   155-169   15   text    field22
// S 23   170-175    6   text    last_roll_date       MMDDYY
// S 24   176-181    6   text    last_payment_date    MMDDYY
// S 25   182        1   text    finance_charges      "Y" or "N"
// S 26   183-186    4   money   payments             payments and credits of the period
//   27   187-190    4   money   money27
//   28   191-194    4   money   money28
//   29   195-198    4   money   money29
//   30   199-202    4   money   money30
//   31   203-206    4   money   money31
// S 32   207-210    4   money   previous_balance
// S 33   211-214    4   money   balance
// S 34   215-218    4   money   charges              charges of the period
// S 35   219-222    4   money   age1                 aged amounts 1 to 3
// S 36   223-226    4   money   age2
// S 37   227-230    4   money   age3
//   38   231-234    4   money   money38
// S 39   235-238    4   money   finance_charge
//   40   239-242    4   money   money40
//   41   243-248    6   text    field41
// The sort of the account summary addresses these positions directly: code at 2
// (10 bytes), name at 12 (45), zip code at 119 (9), status at 1, type at 134 (2),
// billing cycle at 138 (2), finance charges flag at 182.
struct CustomerRecord {
  std::string status;
  std::string code;
  std::string name;
  std::string name2;
  std::string field5;
  std::string field6;
  std::string field7;
  std::string field8;
  std::string zip_code;
  std::string field10;
  std::string type;
  std::string field12;
  std::string billing_cycle;
  std::string field14;
  std::string branch;
  std::string field16;
  std::string field17;
  std::string message_code;
  std::string terms_code;
  std::string field20;
  std::string credit_limit_code;
  std::string field22;
  std::string last_roll_date;
  std::string last_payment_date;
  std::string finance_charges;
  base::BcdReal payments;
  base::BcdReal money27;
  base::BcdReal money28;
  base::BcdReal money29;
  base::BcdReal money30;
  base::BcdReal money31;
  base::BcdReal previous_balance;
  base::BcdReal balance;
  base::BcdReal charges;
  base::BcdReal age1;
  base::BcdReal age2;
  base::BcdReal age3;
  base::BcdReal money38;
  base::BcdReal finance_charge;
  base::BcdReal money40;
  std::string field41;

  friend bool operator==(const CustomerRecord&, const CustomerRecord&) = default;
};

constexpr int kCustomerRecordSize = 248;
// Width of the customer code, and of the customer part of the index keys.
constexpr int kCustomerCodeWidth = 10;

// Reads a customer. Texts come without their blanks at either end, with two
// exceptions: the code is trimmed only when its first seven characters have a
// numeric value above 0 (a telephone number) and is otherwise kept as stored, all
// ten characters; the second name part loses only its trailing blanks. Zero bytes
// in a text (a record never written) read as blanks. Fails, with *customer
// unchanged, when the file's records are shorter than 248 bytes or a money field
// is not a number.
// With CustomerFields::kAccountSummary only the fields the account summary reads
// (marked S above) are decoded, the others read as empty texts and zeros, and only
// a damaged money field that it reads fails. The customer's texts keep their room
// from one read to the next, so that a report reading thousands allocates little.
enum class CustomerFields { kAll, kAccountSummary };
platform::Status ReadCustomer(const platform::RandomFile& file, int record,
                              CustomerRecord* customer,
                              CustomerFields fields = CustomerFields::kAll);
// Writes a customer. Fails, writing nothing, when a text is wider than its field
// or the file's records are shorter than 248 bytes.
platform::Status WriteCustomer(platform::RandomFile& file, int record,
                               const CustomerRecord& customer);

// The customer code as the indexes key it: cut or filled with blanks to 10.
std::string CustomerKey(std::string_view code);

}  // namespace data

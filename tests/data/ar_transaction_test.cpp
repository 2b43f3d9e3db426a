/*
 * Transactions are written into a temporary store and compared byte by byte, then read back as
 * values; the sort key and the record count are checked as plain calculations. A text is stored as
 * a two-byte length, low byte first, and its characters, so the items after it move with its size.
 * Charge() is the common starting value, and the items it leaves unset must come out as empty
 * texts and zeros.
 */
#include "data/ar_transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::ArTransaction;

ArTransaction Charge() {
  ArTransaction t;
  t.branch = "01";
  t.kind = std::string(data::kArCharge);
  t.date = "031524";
  t.department = 2;
  t.reference = "T1234";
  t.amount = 25;
  return t;
}

TEST(ArTransaction, FourteenItemsInOrder) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbArtr.Dat", 128).ok());
  ASSERT_TRUE(data::WriteArTransaction(file, 1, Charge()).ok());
  // The literals stay separate because a hex escape would otherwise take in the digits after it,
  // and the length 34 is given because the text holds zero bytes.
  std::string want = std::string(
      "\x02\x00"
      "01"
      "\x00\x00"
      "\x00\x00"
      "\x01\x00"
      "4"
      "\x06\x00"
      "031524"
      "\x00\x00"
      "\x02\x00"
      "\x05\x00"
      "T1234"
      "\x00\x00"
      "\x00\x00",
      34);
  // Amounts take eight bytes each: two zero ones, then 25 as 0x42 0x25 and six zeros, then a zero
  // last one. That is 34 + 4 * 8 = 66 bytes.
  want += std::string(16, '\0') + std::string("\x42\x25", 2) + std::string(14, '\0');
  ASSERT_EQ(want.size(), 66u);
  want.resize(128, '\0');
  EXPECT_EQ(store.Read("ZbArtr.Dat"), want);

  ArTransaction every = Charge();
  every.item2 = "b";
  every.item3 = "c";
  every.item6 = "f";
  every.item9 = -9;
  every.item10 = 10;
  every.first_amount = BcdReal::Parse("5.25");
  every.item12 = 12;
  every.item14 = -14;
  ASSERT_TRUE(data::WriteArTransaction(file, 40000, every).ok());
  ArTransaction read;
  ASSERT_TRUE(data::ReadArTransaction(file, 40000, &read).ok());
  EXPECT_EQ(read, every);
  ASSERT_TRUE(data::ReadArTransaction(file, 2, &read).ok());  // never written
  EXPECT_EQ(read, ArTransaction{});

  // A last amount that is not decimal: the transaction read into keeps all it held.
  std::string damaged = store.Read("ZbArtr.Dat").substr(39999 * 128, 128);
  // Three one-character texts make this record 69 bytes long, so item 14 starts at offset 61 and
  // offset 62 is its first pair of digits.
  damaged[69 - 7] = '\xAA';
  ASSERT_TRUE(file.Write(3, damaged).ok());
  read = Charge();
  platform::Status status = data::ReadArTransaction(file, 3, &read);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("item 14"), std::string::npos) << status.message();
  EXPECT_EQ(read, Charge());
}

// The fixed parts take 52 bytes and the texts here 18, so 70 are needed; the refused write must
// leave the file empty.
TEST(ArTransaction, RecordsOfSixtyFourBytesCannotHoldOne) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbArtr.Dat", 64).ok());
  ArTransaction charge = Charge();
  charge.reference = "T12345678";
  EXPECT_FALSE(data::WriteArTransaction(file, 1, charge).ok());
  EXPECT_EQ(store.Read("ZbArtr.Dat"), "");
  EXPECT_GT(data::kArTransactionRecordMinimum, 64);
}

// The date turns from month-day-year to year-month-day so that keys sort by date across a year's
// end: 122924 becomes 241229, before 250103. A sequence over four digits keeps its last four,
// 12345 giving 2345, and an empty date becomes six blanks.
TEST(ArTransactionKey, CustomerDateAndSequenceInDateOrder) {
  EXPECT_EQ(data::ArTransactionKey("5551234", "031524", 7), "5551234   2403150007");
  EXPECT_EQ(data::ArTransactionKey("ABCDE     ", "010125", 12345), "ABCDE     2501012345");
  EXPECT_EQ(data::ArTransactionKey("5551234", "", 0), "5551234         0000");
  EXPECT_LT(data::ArTransactionKey("5551234", "122924", 9),
            data::ArTransactionKey("5551234", "010325", 1));
  EXPECT_EQ(data::ArTransactionKey("5551234", "031524", 7).size(), 20u);
}

TEST(TransactionCount, RecordsInTheFileWithoutDividingByZero) {
  struct Case {
    long long bytes;
    int record_length;
    uint32_t count;
  };
  // The quotient is rounded: 1300 bytes are 10 records and 20 bytes, counted as 10, while 1344
  // leave half a record over and count as 11.
  for (Case c :
       {Case{0, 128, 0}, Case{-1, 128, 0}, Case{1280, 0, 0}, Case{1280, -5, 0}, Case{1280, 128, 10},
        Case{1300, 128, 10}, Case{1344, 128, 11}, Case{128LL * 32768, 128, 32768},
        Case{128LL * 65535, 128, 65535}, Case{128LL * 70000, 128, 70000}}) {
    EXPECT_EQ(data::TransactionCount(c.bytes, c.record_length), c.count)
        << c.bytes << " / " << c.record_length;
  }
}

}  // namespace

/*
 * Checks the stored form of a transaction record with its 23 values, and the key made from a type
 * code and a ticket number. A record is written through a RandomFile, compared byte by byte or
 * read back whole. A fresh TransactionRecord is not the same as an empty stored one: its item2
 * starts as eight "~", which a write puts on disk like any other text.
 */
#include "data/transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::TransactionRecord;

TEST(TransactionRecord, ClearedRecordWithTheValuesTheReviewShows) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbTran.Dat", 128).ok());
  TransactionRecord t;
  t.name = "Lee";
  t.department = 1;
  t.ticket = "1204";
  t.operator_number = 3;
  t.location = "R12";
  t.pieces = 4;
  t.total = BcdReal::Parse("18.50");
  ASSERT_TRUE(data::WriteTransaction(file, 1, t).ok());
  std::string want = std::string(
      "\x03\x00"
      "Lee"
      "\x08\x00"
      "~~~~~~~~"
      "\x00\x00"
      "\x01\x00"
      "\x04\x00"
      "1204"
      "\x00\x00"
      "\x00\x00"
      "\x03\x00"
      "\x03\x00"
      "R12"
      "\x04\x00"
      "\x00\x00",
      40);
  // An unset real, then the total 18.50 as \x42\x18\x50 filled up to 8 bytes, then two more unset
  // reals.
  want += std::string(8, '\0') + std::string("\x42\x18\x50", 3) + std::string(5 + 16, '\0');
  // An integer, the lengths of six empty texts and a last real: 40 + 32 + 22 gives 94 bytes.
  want += std::string(2 + 12 + 8, '\0');
  ASSERT_EQ(want.size(), 94u);
  want.resize(128, '\0');
  EXPECT_EQ(store.Read("ZbTran.Dat"), want);
}

TEST(TransactionRecord, AllTwentyThreeValuesReadBackAndNeverWrittenReadsEmpty) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbTran.Dat", 256).ok());
  // The values go to the members in order of declaration and differ from one another, so two
  // swapped on disk would not compare equal.
  TransactionRecord every{"Name",
                          "two",
                          "three",
                          9,
                          "654321",
                          "six",
                          "seven",
                          40,
                          "Loc",
                          -3,
                          11,
                          12,
                          BcdReal::Parse("-13.25"),
                          14,
                          15,
                          16,
                          {"17", "18", "19", "20", "21", "22"},
                          23};
  ASSERT_TRUE(data::WriteTransaction(file, 3, every).ok());
  TransactionRecord read;
  ASSERT_TRUE(data::ReadTransaction(file, 3, &read).ok());
  EXPECT_EQ(read, every);

  // Record 2 is the gap left by writing record 3. Its zero bytes are read as texts of length 0 and
  // numbers of 0, replacing what read held.
  ASSERT_TRUE(data::ReadTransaction(file, 2, &read).ok());
  EXPECT_EQ(read.item2, "");  // as the file holds it; only a cleared record has the "~"s
  EXPECT_EQ(read.total, 0);
  EXPECT_EQ(TransactionRecord{}.item2, "~~~~~~~~");
}

TEST(TransactionRecord, TooSmallForItsRecordLengthIsRefused) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbTran.Dat", 80).ok());
  TransactionRecord t;
  t.name = "A long customer name";
  // Numbers and text lengths take 76 bytes, which leaves 4 of the 80 for text; the name needs 20
  // and the "~"s 8.
  EXPECT_FALSE(data::WriteTransaction(file, 1, t).ok());
  EXPECT_EQ(store.Read("ZbTran.Dat"), "");
  TransactionRecord read;
  // A name length of 80 together with its own two bytes passes the end of the record.
  ASSERT_TRUE(file.Write(1, std::string("\x50\x00", 2)).ok());
  EXPECT_FALSE(data::ReadTransaction(file, 1, &read).ok());
}

TEST(TransactionKey, TypeCodeThenTicketInSixDigits) {
  EXPECT_EQ(data::TransactionKey(data::kDropInType, "1204"), "1001204");
  // Blanks around the ticket are dropped before zeros are put in front: " 77 " becomes 000077. A
  // ticket of more than six digits is kept whole, so its key is longer.
  EXPECT_EQ(data::TransactionKey(data::kChargeType, " 77 "), "8000077");
  EXPECT_EQ(data::TransactionKey(data::kPickUpType, "1234567"), "31234567");
  // Keys compare as text, and the zeros make that agree with number order: 1000999 is before
  // 1001000, whereas 1999 would come after 11000.
  EXPECT_LT(data::TransactionKey('1', "999"), data::TransactionKey('1', "1000"));
}

}  // namespace

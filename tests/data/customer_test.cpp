/*
 * Customer records are checked against a byte image built by hand, then through reading, writing
 * and the refusal of bad data. Fields stand at fixed positions, texts padded with blanks and money
 * as four-byte floating point numbers, and the last field ends at byte 248. Sample() and
 * SampleBytes() describe the same customer and must be changed together, since most tests damage
 * or alter one and compare with the other. A failed read must leave the caller's record as it was.
 */
#include "data/customer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::CustomerRecord;

// Fields not set here keep their defaults and are stored as blanks or zero money. The amounts
// include a negative one and some, such as .1, that a four-byte number cannot hold exactly.
CustomerRecord Sample() {
  CustomerRecord c;
  c.status = "O";
  c.code = "5551234";
  c.name = "Garcia";
  c.name2 = "Maria";
  c.zip_code = "627011234";
  c.type = "A";
  c.billing_cycle = "3";
  c.branch = "01";
  c.message_code = "2";
  c.terms_code = "30";
  c.credit_limit_code = "4";
  c.last_roll_date = "030124";
  c.last_payment_date = "021524";
  c.finance_charges = "Y";
  c.payments = 25;
  c.previous_balance = BcdReal::Parse("150.75");
  c.balance = BcdReal::Parse("-3.5");
  c.charges = BcdReal::Parse("1234.56");
  c.age3 = BcdReal::Parse(".1");
  c.finance_charge = 999999;
  return c;
}

// The 256-byte record of Sample(), written out field by field.
std::string SampleBytes() {
  // Starting from zeros covers the money fields not listed below and bytes 249 to 256, which
  // belong to no field.
  std::string want(256, '\0');
  // Positions count from 1. Some short codes are set to the right, such as the billing cycle " 3"
  // and the credit limit code " 4", others to the left, such as the type "A " and the message code
  // "2 ". Texts with zero bytes need their length given, or they would end at the first one.
  const std::vector<std::pair<int, std::string>> fields = {
      {1, "O"},
      {2, "5551234   "},
      {12, "Garcia" + std::string(24, ' ')},
      {42, "Maria" + std::string(10, ' ')},
      {57, std::string(25 + 20 + 15 + 2, ' ')},  // fields 5 to 8
      {119, "627011234"},
      {128, "      "},
      {134, "A "},
      {136, "  "},
      {138, " 3"},
      {140, "  "},
      {142, "01"},
      {144, "   "},  // fields 16 and 17
      {147, "2 "},
      {149, "30"},
      {151, "  "},
      {153, " 4"},
      {155, std::string(15, ' ')},
      {170, "030124021524Y"},
      {183, std::string("\x00\x00\xC8\x41", 4)},  // 25.00
      {207, std::string("\x00\xC0\x16\x43", 4)},  // 150.75
      {211, std::string("\x00\x00\x60\xC0", 4)},  // -3.50
      {215, std::string("\xEC\x51\x9A\x44", 4)},  // 1234.56
      {227, std::string("\xCD\xCC\xCC\x3D", 4)},  // .10
      {235, std::string("\xF0\x23\x74\x49", 4)},  // 999999.00
      {243, "      "},
  };
  // Each replacement is as long as what it replaces, so the record stays 256 bytes and later
  // positions hold.
  for (const auto& [first, bytes] : fields) want.replace(first - 1, bytes.size(), bytes);
  return want;
}

TEST(CustomerRecord, FieldsAtTheirBytePositions) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCust.Mas", 256).ok());
  // Writing record 2 of an empty file leaves record 1 as 256 zero bytes, which also proves that
  // record numbers start at 1.
  ASSERT_TRUE(data::WriteCustomer(file, 2, Sample()).ok());
  EXPECT_EQ(store.Read("ZbCust.Mas"), std::string(256, '\0') + SampleBytes());

  CustomerRecord read;
  ASSERT_TRUE(data::ReadCustomer(file, 2, &read).ok());
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(read.age3.ToText(), ".1");  // rounded to cents, not .100000001490116...
}

TEST(CustomerRecord, CodeIsTrimmedOnlyWhenItIsATelephoneNumber) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCust.Mas", 256).ok());
  struct Case {
    const char* stored;
    const char* read;
  };
  // A code that begins with a number loses its blanks at both ends, even with a letter later on,
  // as the last case shows. One that begins with letters, or is all blank, keeps its ten
  // characters. Leading zeros stay.
  for (Case c : {Case{"5551234   ", "5551234"}, Case{"3125551234", "3125551234"},
                 Case{"ABCDE     ", "ABCDE     "}, Case{"0000000123", "0000000123"},
                 Case{"          ", "          "}, Case{" 555123 X ", "555123 X"}}) {
    std::string bytes = SampleBytes();
    // Offset 1 is byte 2, where the code starts; the stored texts are ten characters each, so
    // nothing after them moves.
    bytes.replace(1, 10, c.stored);
    ASSERT_TRUE(file.Write(1, bytes).ok());
    CustomerRecord read;
    ASSERT_TRUE(data::ReadCustomer(file, 1, &read).ok());
    EXPECT_EQ(read.code, c.read) << c.stored;
  }
}

TEST(CustomerRecord, SecondNamePartKeepsLeadingBlanksOtherTextsAreTrimmed) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCust.Mas", 256).ok());
  std::string bytes = SampleBytes();
  // Both names get two leading blanks, and only the second keeps them after the read.
  bytes.replace(11, 30, "  Garcia" + std::string(22, ' '));
  bytes.replace(41, 15, "  Maria" + std::string(8, ' '));
  ASSERT_TRUE(file.Write(1, bytes).ok());
  CustomerRecord read;
  ASSERT_TRUE(data::ReadCustomer(file, 1, &read).ok());
  EXPECT_EQ(read.name, "Garcia");
  EXPECT_EQ(read.name2, "  Maria");
}

TEST(CustomerRecord, NeverWrittenRecordReadsBlankAndZeroEvenPast32767) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCust.Mas", 256).ok());
  // Filled beforehand, so that a read which left old values in place would be noticed.
  CustomerRecord read = Sample();
  ASSERT_TRUE(data::ReadCustomer(file, 7, &read).ok());
  EXPECT_EQ(read.status, "");
  EXPECT_EQ(read.code, std::string(10, ' '));
  EXPECT_EQ(read.balance, 0);

  // These numbers lie on both sides of the largest signed 16-bit value and at the largest unsigned
  // one. The record number serves as the code, so a record landing in the wrong place would read
  // back differently.
  for (int record : {32767, 32768, 65535}) {
    CustomerRecord customer = Sample();
    customer.code = std::to_string(record);
    ASSERT_TRUE(data::WriteCustomer(file, record, customer).ok()) << record;
    ASSERT_TRUE(data::ReadCustomer(file, record, &read).ok()) << record;
    EXPECT_EQ(read, customer);
  }
  long long size = 0;
  ASSERT_TRUE(file.Size(&size).ok());
  // The highest record ends the file: 65535 * 256 = 16776960 bytes.
  EXPECT_EQ(size, 65535LL * 256);
}

TEST(CustomerRecord, ShortRecordsTooWideTextsAndDamagedMoneyAreRefused) {
  testing_support::TempStore store;
  platform::RandomFile file;
  // One byte less than the fields need, so reading and writing are both refused before anything is
  // changed.
  ASSERT_TRUE(file.Open("ZbCust.Mas", 247).ok());
  CustomerRecord read = Sample();
  platform::Status status = data::ReadCustomer(file, 1, &read);
  EXPECT_EQ(status.message(),
            "File ZbCust.Mas has records of 247 bytes; a customer record needs 248");
  EXPECT_FALSE(data::WriteCustomer(file, 1, Sample()).ok());
  EXPECT_EQ(read, Sample());

  ASSERT_TRUE(file.Open("ZbCust.Mas", 248).ok());
  CustomerRecord wide = Sample();
  // The field is two characters wide; the text is refused rather than cut, and nothing reaches the
  // file.
  wide.billing_cycle = "123";
  status = data::WriteCustomer(file, 1, wide);
  EXPECT_EQ(status.message(),
            "File ZbCust.Mas, record 1: field 13 holds \"123\", wider than its 2 characters");
  EXPECT_EQ(store.Read("ZbCust.Mas"), "");

  std::string bytes = SampleBytes().substr(0, 248);
  // Offset 210 is byte 211, where the balance stands; the four bytes are 0x7FC00000 with the low
  // byte first.
  bytes.replace(210, 4, std::string("\x00\x00\xC0\x7F", 4));  // balance: not a number
  ASSERT_TRUE(file.Write(1, bytes).ok());
  status = data::ReadCustomer(file, 1, &read);
  EXPECT_EQ(status.message(),
            "File ZbCust.Mas, record 1: field 33: A money field is damaged (not a number).");
  EXPECT_EQ(read, Sample());
}

// The key is padded or cut to ten characters, so an eleventh digit is dropped.
TEST(CustomerRecord, KeyIsTheCodeInTenCharacters) {
  EXPECT_EQ(data::CustomerKey("5551234"), "5551234   ");
  EXPECT_EQ(data::CustomerKey("ABCDE     "), "ABCDE     ");
  EXPECT_EQ(data::CustomerKey("31255512345"), "3125551234");
}

TEST(CustomerRecord, TheSummaryReadsOnlyItsFieldsIntoTheRoomOfTheLastRead) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCust.Mas", 256).ok());
  CustomerRecord full = Sample();
  full.field5 = "12 Main Street";
  full.zip_code = "62701";
  full.money27 = 12;
  ASSERT_TRUE(data::WriteCustomer(file, 1, full).ok());
  CustomerRecord other = Sample();
  other.name = "Featherstonehaugh-Cholmondeley";
  other.name2 = "  Bartholomew";
  other.code = "ABC";
  ASSERT_TRUE(data::WriteCustomer(file, 2, other).ok());
  std::string damaged = SampleBytes();
  // Field 27 is not part of the summary, so this damage must go unnoticed until the whole record
  // is read.
  damaged.replace(186, 4, std::string("\x00\x00\xC0\x7F", 4));  // field 27: not a number
  ASSERT_TRUE(file.Write(3, damaged).ok());

  CustomerRecord read;
  // One record is reused for all four reads, from long names to short and back, so any leftover
  // characters would show in the comparison.
  for (int record : {2, 1, 2, 3}) {
    ASSERT_TRUE(data::ReadCustomer(file, record, &read, data::CustomerFields::kAccountSummary).ok())
        << record;
    // The zip code, field 5 and field 27 were stored for record 1 but are expected empty or at
    // their default, because the summary skips them.
    CustomerRecord want = record == 2 ? other : Sample();
    want.code = record == 2 ? "ABC       " : want.code;
    want.zip_code.clear();
    want.field5.clear();
    EXPECT_EQ(read, want) << record;
  }
  // The same record read in full does fail, so the summary succeeded by leaving the field out.
  EXPECT_FALSE(data::ReadCustomer(file, 3, &read).ok());
}

}  // namespace

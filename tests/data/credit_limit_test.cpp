/*
 * Checks how credit limits are stored in, and looked up from, a file of numbered fixed-length
 * records. Each test works in its own TempStore; limits are read by the one-shot LookupCreditLimit
 * or by a CreditLimits object opened once and asked repeatedly. A lookup turns a text code into a
 * record number, and answers zero or blank with 999999 without reading. A failed lookup must both
 * report a status and set the limit to 0, so several tests first seed the limit with 7.
 */
#include "data/credit_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/data_file.h"
#include "tests/support/temp_store.h"

namespace {

using base::BcdReal;
using data::CreditLimitRecord;

const data::FileLocation kCreditLimits = testing_support::DataFile("C:ZbCred.Dat", 64);

TEST(CreditLimitRecord, FourItemsInOrder) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCred.Dat", 64).ok());
  ASSERT_TRUE(data::WriteCreditLimit(file, 1, {"Gold", 1500, "", ""}).ok());
  // The explicit length 8 keeps the zero byte inside the literal from ending the string after one
  // byte. A text is its two-byte length, low byte first, then its letters; 1500 follows as 0x44
  // and the digits 15, or 0.15 times ten to the fourth.
  std::string want = std::string("\x04\x00Gold\x44\x15", 8);
  // Zeros cover the amount's other six bytes, the lengths of the two empty texts and the unused
  // tail.
  want.resize(64, '\0');
  EXPECT_EQ(store.Read("ZbCred.Dat"), want);

  const CreditLimitRecord every{"Silver", BcdReal::Parse("750.5"), "c", "d"};
  ASSERT_TRUE(data::WriteCreditLimit(file, 2, every).ok());
  CreditLimitRecord read;
  ASSERT_TRUE(data::ReadCreditLimit(file, 2, &read).ok());
  EXPECT_EQ(read, every);
}

TEST(LookupCreditLimit, CodeZeroOrBlankIsNoLimitOtherCodesReadTheirRecord) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbCred.Dat", 64).ok());
  ASSERT_TRUE(data::WriteCreditLimit(file, 3, {"Gold", 1500, "", ""}).ok());
  file.Close();
  struct Case {
    const char* code;
    long long limit;
    const char* fault = "";  // the lookup fails so
  };
  // Only record 3 was written, so records 1 and 2 exist as zero bytes: code 1 reads a limit of 0
  // without a fault, while 99 lies past the end and fails.
  for (Case c :
       {Case{"0", 999999}, Case{"", 999999}, Case{"  ", 999999}, Case{" 0", 999999},
        Case{" 3", 1500}, Case{"3", 1500}, Case{" 1", 0},
        Case{"-3", 0, "Credit limit code -3 names no record of ZbCred.Dat"},
        Case{"-1", 0, "Credit limit code -1 names no record of ZbCred.Dat"},
        Case{"99", 0, "Record 99 of ZbCred.Dat is missing: the file ends after record 3"}}) {
    BcdReal limit = 7;
    platform::Status status = data::LookupCreditLimit(kCreditLimits, c.code, &limit);
    EXPECT_EQ(status.message(), c.fault) << c.code;
    EXPECT_EQ(limit, c.limit) << '"' << c.code << '"';
  }
}

// A file cut short holds fewer limits than the customers' codes name: a record it
// lacks, or holds only in part, is damaged, never a limit of 0.
TEST(CreditLimits, ARecordACutFileNoLongerHoldsIsNamed) {
  testing_support::TempStore store;
  platform::RandomFile writer;
  ASSERT_TRUE(writer.Open("ZbCred.Dat", 64).ok());
  for (int record = 1; record <= 4; ++record) {
    ASSERT_TRUE(data::WriteCreditLimit(writer, record, {"Limit", 100 * record, "", ""}).ok());
  }
  writer.Close();
  const std::string whole = store.Read("ZbCred.Dat");
  // 128 bytes are exactly two records of 64; 150 leave 22 bytes of the third, which must count as
  // missing too.
  for (size_t cut : {size_t{128}, size_t{150}}) {
    SCOPED_TRACE(cut);
    store.Write("ZbCred.Dat", whole.substr(0, cut));
    data::CreditLimits limits;
    ASSERT_TRUE(limits.Open(kCreditLimits).ok());
    BcdReal limit = 7;
    EXPECT_TRUE(limits.Lookup("2", &limit).ok());
    EXPECT_EQ(limit, 200);
    for (const char* code : {"3", "4"}) {
      platform::Status status = limits.Lookup(code, &limit);
      EXPECT_EQ(status.message(), std::string("Record ") + code +
                                      " of ZbCred.Dat is missing: the file ends after record 2");
      EXPECT_EQ(limit, 0);
    }
  }
}

// Every store has the file: one that is missing is named by each lookup that needs
// it, and not made.
TEST(LookupCreditLimit, MissingFileIsNotCreatedAndIsNamed) {
  testing_support::TempStore store;
  struct Case {
    const char* code;
    long long limit;
    const char* fault;
  };
  // Code -2 is refused for itself although the file is missing too, so a bad code takes precedence
  // over a missing file.
  for (Case c : {Case{" 3", 0, "ZbCred.Dat is missing: credit limit 3 cannot be read"},
                 Case{"0", 999999, ""},
                 Case{"-2", 0, "Credit limit code -2 names no record of ZbCred.Dat"}}) {
    BcdReal limit = 7;
    EXPECT_EQ(data::LookupCreditLimit(kCreditLimits, c.code, &limit).message(), c.fault);
    EXPECT_EQ(limit, c.limit) << c.code;
  }
  EXPECT_FALSE(store.Exists("ZbCred.Dat"));
}

TEST(LookupCreditLimit, NoRecordLengthOrDamagedRecordIsAnErrorWithLimitZero) {
  testing_support::TempStore store;
  store.Write("ZbCred.Dat", std::string("\x04\x00Gold\x44", 7));
  BcdReal limit = 7;
  const data::FileLocation empty_entry = testing_support::DataFile(":", 0);
  EXPECT_FALSE(data::LookupCreditLimit(empty_entry, "3", &limit).ok());
  EXPECT_EQ(limit, 0);
  limit = 7;
  // Records of 7 bytes make record 1 whole, so the lookup gets as far as decoding it: after the 6
  // bytes of the name, one is left for an 8-byte amount.
  const data::FileLocation short_records = testing_support::DataFile("C:ZbCred.Dat", 7);
  platform::Status status = data::LookupCreditLimit(short_records, "1", &limit);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message().substr(0, 26), "File ZbCred.Dat, record 1:");
  EXPECT_EQ(limit, 0);
}

TEST(CreditLimits, KeptOpenEachLookupReadsTheRecordAsItStands) {
  testing_support::TempStore store;
  platform::RandomFile writer;
  ASSERT_TRUE(writer.Open("ZbCred.Dat", 64).ok());
  ASSERT_TRUE(data::WriteCreditLimit(writer, 2, {"Gold", 1500, "", ""}).ok());
  data::CreditLimits limits;
  ASSERT_TRUE(limits.Open(kCreditLimits).ok());
  BcdReal limit;
  EXPECT_TRUE(limits.Lookup(" 2", &limit).ok());
  EXPECT_EQ(limit, 1500);
  // The writer changes the record behind the open CreditLimits; a limit remembered from the first
  // lookup would still give 1500.
  ASSERT_TRUE(data::WriteCreditLimit(writer, 2, {"Gold", 2500, "", ""}).ok());
  EXPECT_TRUE(limits.Lookup("2", &limit).ok());
  EXPECT_EQ(limit, 2500) << "changed by another station";
  EXPECT_TRUE(limits.Lookup("0", &limit).ok());
  EXPECT_EQ(limit, 999999);
  EXPECT_FALSE(limits.Lookup("7", &limit).ok()) << "not held yet";
  EXPECT_EQ(limit, 0);
  ASSERT_TRUE(data::WriteCreditLimit(writer, 7, {"Platinum", 9000, "", ""}).ok());
  EXPECT_TRUE(limits.Lookup("7", &limit).ok());
  EXPECT_EQ(limit, 9000) << "the file grew after it was opened";
}

TEST(CreditLimits, MissingFileStaysMissingAndNoRecordLengthFailsEachLookup) {
  testing_support::TempStore store;
  data::CreditLimits limits;
  BcdReal limit = 7;
  // Opening succeeds without the file; its absence surfaces as kNotFound from a lookup that needs
  // a record.
  ASSERT_TRUE(limits.Open(kCreditLimits).ok());
  EXPECT_EQ(limits.Lookup("3", &limit).kind(), platform::Status::Kind::kNotFound);
  EXPECT_EQ(limit, 0);
  limits.Close();
  EXPECT_FALSE(store.Exists("ZbCred.Dat"));

  EXPECT_FALSE(limits.Open(testing_support::DataFile(":", 0)).ok());
  EXPECT_FALSE(limits.Lookup("3", &limit).ok());
  EXPECT_TRUE(limits.Lookup("0", &limit).ok()) << "code 0 reads nothing";
}

}  // namespace

/*
 * Checks fixed-length records packed from texts, 16-bit integers and 8-byte decimal numbers, and
 * money fields held as 4-byte binary floats. A record carries no item kinds, so a reader must ask
 * for items in the order they were added. Errors are not reported item by item: the writer gives
 * its first one at Finish and the reader keeps its first one in status. The money tests build
 * fields from raw bit patterns and compare the cents read.
 */
#include "base/item_record.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using base::BcdReal;
using base::Item;
using base::ItemKind;
using base::ItemReader;
using base::ItemWriter;

// A text is a two-byte length, low byte first, then its characters; an integer takes two bytes and
// a number eight, with no padding. Here 8 + 2 + 8 + 2 make 20 bytes, leaving 4 to fill.
TEST(ItemRecord, PacksItemsFromByteZeroAndZeroFillsTheRest) {
  ItemWriter writer(24);
  writer.AddText("Shirts");
  writer.AddInteger(-2);
  writer.AddReal(BcdReal(86));
  writer.AddText("");
  std::string record;
  ASSERT_TRUE(writer.Finish(&record).ok());
  std::string want("\x06\x00Shirts\xFE\xFF\x42\x86\0\0\0\0\0\0\0\0", 20);
  want.resize(24, '\0');
  EXPECT_EQ(record, want);

  ItemReader reader(record);
  EXPECT_EQ(reader.Text(), "Shirts");
  EXPECT_EQ(reader.Integer(), -2);
  EXPECT_EQ(reader.Real(), 86);
  EXPECT_EQ(reader.Text(), "");
  EXPECT_TRUE(reader.status().ok());
}

TEST(ItemRecord, ItemsThatDoNotFitAreRefusedWithNothingWritten) {
  ItemWriter writer(12);
  writer.AddText("ABCD");      // 6 bytes
  writer.AddInteger(7);        // 8
  writer.AddReal(BcdReal(1));  // 16: too long
  // These two bytes would still fit after the 8 in use, yet the record stays refused and the
  // message names item 3, the first that failed.
  writer.AddInteger(9);
  std::string record = "untouched";
  platform::Status status = writer.Finish(&record);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Item 3 does not fit in a record of 12 bytes.");
  EXPECT_EQ(record, "untouched");

  ItemWriter exact(8);
  exact.AddText("ABCD");
  exact.AddInteger(7);
  EXPECT_TRUE(exact.Finish(&record).ok());
  EXPECT_EQ(record.size(), 8u);
}

TEST(ItemRecord, TextTooLongForItsLengthIsRefused) {
  // Roomy enough that only the two-byte length, at most 65535, can be the reason for refusal.
  ItemWriter writer(100000);
  writer.AddText(std::string(70000, 'x'));
  std::string record;
  EXPECT_FALSE(writer.Finish(&record).ok());
  EXPECT_TRUE(record.empty());
}

// A zero length is an empty text, so the reads take 2 + 2 + 8 + 2 + 24 = 38 bytes and stay inside
// the 40.
TEST(ItemRecord, NeverWrittenRecordReadsAsEmptyTextsAndZeros) {
  std::string record(40, '\0');
  ItemReader reader(record);
  EXPECT_EQ(reader.Text(), "");
  EXPECT_EQ(reader.Text(), "");
  EXPECT_EQ(reader.Real(), 0);
  EXPECT_EQ(reader.Integer(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.Real(), 0);
  EXPECT_TRUE(reader.status().ok());
}

// Positions in the messages count from 1. In the first case "A" is byte 3, the length F4 01 (500)
// is bytes 4 and 5, and its text would begin at byte 6.
TEST(ItemRecord, DamagedRecordsGiveAClearError) {
  constexpr ItemKind kTextThenReal[] = {ItemKind::kText, ItemKind::kReal};
  constexpr ItemKind kTwoTexts[] = {ItemKind::kText, ItemKind::kText};
  struct Case {
    std::string record;
    std::span<const ItemKind> kinds;
    const char* message;
  } cases[] = {
      {std::string("\x01\0A\xF4\x01xyz", 8), kTwoTexts,
       "The record is damaged: item 2 (text of 500 bytes at byte 6) runs past the end of the "
       "8-byte record."},
      {std::string("\x01\0A\x05", 4), kTwoTexts,
       "The record is damaged: item 2 (text length of 2 bytes at byte 4) runs past the end of "
       "the 4-byte record."},
      {std::string("\x01\0A\0\0\0", 6), kTextThenReal,
       "The record is damaged: item 2 (number of 8 bytes at byte 4) runs past the end of the "
       "6-byte record."},
      {std::string("\x01\0A\x41\x1F\0\0\0\0\0\0", 11), kTextThenReal,
       "The record is damaged: item 2: A stored number is damaged (not a decimal digit)."},
  };
  for (const Case& c : cases) {
    std::vector<Item> items;
    platform::Status status = base::ReadItems(c.record, c.kinds, &items);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(items.empty());
  }
}

// The length claims 9 bytes where 6 remain. Where the next item starts is then unknown, so later
// reads give empty values and the first error stays.
TEST(ItemRecord, ItemsAfterTheDamageReadAsEmpty) {
  std::string record("\x09\0AB\x03\0xyz", 8);
  ItemReader reader(record);
  EXPECT_EQ(reader.Text(), "");
  EXPECT_EQ(reader.Integer(), 0);
  EXPECT_EQ(reader.Text(), "");
  EXPECT_FALSE(reader.status().ok());
  EXPECT_NE(reader.status().message().find("item 1 "), std::string::npos);
}

TEST(ItemRecord, WholeRecordListsRoundTrip) {
  std::vector<Item> items = {std::string("Pressing"), int16_t{32767}, BcdReal::Parse("-1234.56"),
                             std::string("")};
  std::string record;
  ASSERT_TRUE(base::WriteItems(items, 40, &record).ok());
  constexpr std::array kinds = {ItemKind::kText, ItemKind::kInteger, ItemKind::kReal,
                                ItemKind::kText};
  std::vector<Item> back;
  ASSERT_TRUE(base::ReadItems(record, kinds, &back).ok());
  EXPECT_EQ(back, items);

  std::vector<Item> kept = {std::string("old")};
  // Twelve bytes end right after the integer: two items read well before the number fails, and the
  // caller's list must still be unchanged.
  EXPECT_FALSE(base::ReadItems(record.substr(0, 12), kinds, &kept).ok());
  EXPECT_EQ(kept, std::vector<Item>{std::string("old")});
  // The items need 10 + 2 + 8 + 2 = 22 bytes.
  EXPECT_FALSE(base::WriteItems(items, 20, &record).ok());
}

// Lays the bits out lowest byte first, as a money field is stored.
std::string Field(uint32_t bits) {
  return std::string{static_cast<char>(bits), static_cast<char>(bits >> 8),
                     static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
}

TEST(MoneyField, ReadsBinary32RoundedToCents) {
  struct Case {
    uint32_t bits;
    const char* want;
  } cases[] = {
      {0x00000000, "0"},       {0x41C80000, "25"},  // 25.0
      {0x3DCCCCCD, ".1"},                           // 0.1f = 0.100000001490116...
      {0x449A522B, "1234.57"},                      // 1234.57f = 1234.5699462890625
      {0xC1CBD70A, "-25.48"},                       // -25.48f
      {0x3E000000, ".13"},                          // 0.125 exactly: the half rounds away from zero
      {0xBE000000, "-.13"},                         // -0.125
      {0x3C23D70A, ".01"},                          // 0.01f
      {0x4B18967F, "9999999"},                      // 9999999.0
  };
  for (const Case& c : cases) {
    BcdReal value(99);
    ASSERT_TRUE(base::ReadMoney(Field(c.bits), &value).ok()) << std::hex << c.bits;
    EXPECT_EQ(value.ToText(), c.want) << std::hex << c.bits;
  }
}

TEST(MoneyField, CentsAreThoseOfTheExactValue) {
  // The binary32's exact decimal value, rounded to cents a half away from zero.
  auto exact = [](uint32_t bits) {
    char text[256];
    double amount = std::bit_cast<float>(bits);
    // The smallest step of a binary32 is 2^-149, so 149 decimals write its value in full.
    auto end = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 149).ptr;
    return BcdReal::Parse(std::string_view(text, static_cast<size_t>(end - text))).Round(2);
  };
  std::vector<uint32_t> cases;
  // Half cents and their neighbours: k / 8 for odd k is exactly a half cent.
  for (uint32_t k = 1; k < (1u << 24); k = k * 3 + 2) {
    uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(k) / 8);
    // Adjacent bit patterns are adjacent values, so these fall just to either side of the half
    // cent, where the result must change.
    for (uint32_t near : {bits - 1, bits, bits + 1}) {
      cases.push_back(near);
      cases.push_back(near | 0x80000000u);
    }
  }
  // Amounts from a thousandth to 10^13, either sign.
  std::mt19937 random(248);
  // Positive bit patterns rise with their values, so an even draw over them covers small amounts
  // as densely as large ones, power of two by power of two.
  std::uniform_int_distribution<uint32_t> from(0x3A83126Fu, 0x551184E7u);
  for (int i = 0; i < 100000; ++i) cases.push_back(from(random) | (random() & 0x80000000u));
  for (uint32_t bits : cases) {
    BcdReal value;
    ASSERT_TRUE(base::ReadMoney(Field(bits), &value).ok());
    ASSERT_EQ(value, exact(bits)) << std::hex << bits << " " << value.ToText();
  }
}

TEST(MoneyField, RefusesFieldsThatAreNotNumbers) {
  BcdReal value(5);
  EXPECT_FALSE(base::ReadMoney(Field(0x7FC00000), &value).ok());  // NaN
  EXPECT_FALSE(base::ReadMoney(Field(0xFF800000), &value).ok());  // -infinity
  EXPECT_FALSE(base::ReadMoney("abc", &value).ok());
  EXPECT_EQ(value, 5);
}

TEST(MoneyField, WritesTheNearestBinary32) {
  EXPECT_EQ(base::MoneyField(BcdReal(25)), Field(0x41C80000));
  EXPECT_EQ(base::MoneyField(BcdReal::Parse("-25.48")), Field(0xC1CBD70A));
  EXPECT_EQ(base::MoneyField(BcdReal()), Field(0));
  // An amount beyond binary32 becomes its largest finite value, not the infinity that ReadMoney
  // refuses.
  EXPECT_EQ(base::MoneyField(BcdReal::Parse("1" + std::string(50, '0'))), Field(0x7F7FFFFF));
  EXPECT_EQ(base::MoneyField(BcdReal::Parse("." + std::string(50, '0') + "1")), Field(0));
  // Near 99999.99 neighbouring floats are 1/128 apart, so the stored value is off by at most
  // 1/256, less than half a cent, and reading rounds it back.
  for (const char* amount : {"1234.57", "-.01", "99999.99", "19.95"}) {
    BcdReal back;
    ASSERT_TRUE(base::ReadMoney(base::MoneyField(BcdReal::Parse(amount)), &back).ok());
    EXPECT_EQ(back, BcdReal::Parse(amount)) << amount;
  }
}

}  // namespace

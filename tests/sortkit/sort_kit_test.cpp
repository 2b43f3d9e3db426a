#include "data/sortkit/sort_kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/sortkit/sort_fixture.h"

namespace sortkit_test {
namespace {

using Records = std::vector<uint16_t>;

// Account customers and the records the selection must leave out.
const std::vector<Customer> kStore = {
    {.code = "5551234", .name = "Miller", .zip = "60614"},                 // 1
    {.status = "D", .code = "1111111", .name = "Adams", .zip = "10001"},   // 2 deleted
    {.code = "2125550000", .name = "Zane", .zip = "94105", .type = "C "},  // 3 cash
    {.code = "3000000", .name = "Brown", .zip = "02134", .type = "AB"},    // 4 not "A "
    {.code = "2125550000", .name = "Carter", .zip = "30301"},              // 5
    {.status = "o", .code = "1000000", .name = "Young", .zip = "73301"},   // 6
    {.code = "5551234", .name = "Abbott", .zip = "10001"},                 // 7 same code as 1
    {.code = "4440000", .name = "Evans", .zip = "60614", .cycle = "12"},   // 8
    {.code = "6660000", .name = "Ford", .zip = "85001", .finance = "Y"},   // 9
    {.code = "7770000", .name = "Gray", .zip = "98101", .cycle = "12", .finance = "Y"},  // 10
};

// Records 1 and 7 share the code 5551234 and come out in record order. Record 3 has the same code
// as record 5 but is type "C ", so only 5 appears, at the front with 2125550000.
TEST_F(SortTest, TelephoneOrderOfEveryAccountCustomerAtStation3) {
  WriteCustomers(kStore);
  // These 22 bytes are longer than the 12 the sort writes, so an output written over them without
  // being cut would fail the comparison below.
  store_.Write("TSAC1.3", "an older sort's output");
  std::string text = kHead + R"(2\10\A\A\0\)" + kAccountCustomers;
  // The text is spelled out in full once, so a change to kHead or kAccountCustomers shows up here
  // and not just as a different sort result.
  ASSERT_EQ(text, R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\)"
                  R"(N\R\1\1\A\E\O\R\134\2\A\E\A \0)");
  Sorted sorted = Sort(text);
  ASSERT_TRUE(sorted.ok) << sorted.message;
  EXPECT_EQ(sorted.count, 6);
  // Each record number takes two bytes, low byte first: record 5 is 05 00. The length 12 has to be
  // given because the literal holds zero bytes, and a string built without it would end after the
  // first byte.
  EXPECT_EQ(store_.Read("TSAC1.3"), std::string("\x05\0\x08\0\x01\0\x07\0\x09\0\x0A\0", 12));
}

// The whole directory listing is compared, so the stale .new file fails the test, and so does a
// temporary file of this sort's own that is still there after it succeeds.
TEST_F(SortTest, ATemporaryOutputLeftByAKilledSortIsRemovedByTheNext) {
  WriteCustomers(kStore);
  store_.Write("TSAC1.3.new", "written, never renamed");
  ASSERT_TRUE(Sort(kHead + R"(2\10\A\A\0\)" + kAccountCustomers).ok);
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(store_.path())) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"CUST.DAT", "TSAC1.3"}));
}

// The text is built by hand because kHead is fixed to station 3. Both the field after the 7 and
// the output name, TSAC1.12, depend on the station.
TEST_F(SortTest, StationTwelveSendsItsOneLetterAndSorts) {
  WriteCustomers(kStore);
  std::string text = "7\\" + data::sortkit::WorkFileLetter(12) +
                     R"(\0\0\C:CUST.DAT\C:TSAC1.12\0\256\N\N\0\2\10\A\A\0\)" + kAccountCustomers;
  // Four characters with a backslash in the fourth place show that station 12 is sent as the
  // single letter C and not as two digits.
  ASSERT_EQ(text.substr(0, 4), R"(7\C\)");
  Sorted sorted = Sort(text, "TSAC1.12");
  ASSERT_TRUE(sorted.ok) << sorted.message;
  EXPECT_EQ(sorted.count, 6);
  EXPECT_EQ(sorted.records, (Records{5, 8, 1, 7, 9, 10}));
}

// A condition reads R, position, length, A, operator, value, where E is equal, L below and G
// above, and a record must meet every condition given. The comparison covers the shorter of the
// field length and the value length. So "A" also takes record 4 with type "AB", and the zip bounds
// "6" and "1" look at the first digit only, which leaves just record 5 with 30301.
TEST_F(SortTest, SelectionByStatusTypeCycleAndFinanceFlag) {
  WriteCustomers(kStore);
  const std::string account = R"(N\R\1\1\A\E\O\R\134\2\A\E\A )";
  struct Case {
    const char* what;
    std::string selection;
    Records want;  // in name order
  } cases[] = {
      {"every account customer", account + R"(\0)", {7, 5, 8, 9, 10, 1}},
      {"billing cycle \" 1\"", account + R"(\R\138\2\A\E\ 1\0)", {7, 5, 9, 1}},
      {"billing cycle \"12\"", account + R"(\R\138\2\A\E\12\0)", {8, 10}},
      {"cycle and finance flag, four conditions and no end mark",
       account + R"(\R\138\2\A\E\12\R\182\1\A\E\Y)",
       {10}},
      {"finance flag only", account + R"(\R\182\1\A\E\Y\0)", {9, 10}},
      {"type \"A\" without its blank compares one byte",
       R"(N\R\1\1\A\E\O\R\134\2\A\E\A\0)",
       {7, 4, 5, 8, 9, 10, 1}},
      {"a value longer than its field compares the field's length",
       R"(N\R\1\1\A\E\Open\R\134\2\A\E\A \0)",
       {7, 5, 8, 9, 10, 1}},
      {"status below \"P\" and above \"N\"",
       R"(N\R\1\1\A\L\P\R\1\1\A\G\N\0)",
       {7, 4, 5, 8, 9, 10, 1, 3}},
      {"zip codes below \"6\" and above \"1\"", R"(N\R\119\9\A\L\6\R\119\9\A\G\1\0)", {5}},
      {"lower-case \"o\" is not \"O\"", R"(N\R\1\1\A\G\O\0)", {6}},
      {"no condition selects every record", R"(N\0)", {7, 2, 4, 5, 8, 9, 10, 1, 6, 3}},
  };
  for (const Case& c : cases) {
    // The key is the name at bytes 12-56. No two customers in kStore share a name, so each
    // expected list has exactly one right order.
    Sorted sorted = Sort(kHead + R"(12\45\A\A\0\)" + c.selection);
    ASSERT_TRUE(sorted.ok) << c.what << ": " << sorted.message;
    EXPECT_EQ(sorted.records, c.want) << c.what;
    EXPECT_EQ(sorted.count, c.want.size()) << c.what;
  }
}

// Codes are compared as text from the left, not as numbers: 5551234 comes after 4155550000 because
// 5 is above 4, although it has fewer digits.
TEST_F(SortTest, EachKeyInBothOrders) {
  WriteCustomers({
      {.code = "3125550000", .name = "Baker", .zip = "60614", .cycle = " 2"},  // 1
      // 8Eh is a capital A with umlaut in code page 437.
      {.code = "2125550000", .name = "\216berg", .zip = "10001", .cycle = " 1"},  // 2
      {.code = "4155550000", .name = "Adams", .zip = "94105", .cycle = " 2"},     // 3
      {.code = "5551234", .name = "adams", .zip = "02134", .cycle = " 1"},        // 4
  });
  struct Case {
    std::string keys;
    Records want;
  } cases[] = {
      {R"(2\10\A\A\0)", {2, 1, 3, 4}},
      {R"(2\10\D\A\0)", {4, 3, 1, 2}},
      // Bytes compare unsigned: 8Eh after every ASCII letter, lower case after upper.
      {R"(12\45\A\A\0)", {3, 1, 4, 2}},
      {R"(12\45\D\A\0)", {2, 4, 1, 3}},
      {R"(119\9\A\A\0)", {4, 2, 1, 3}},
      {R"(119\9\D\A\0)", {3, 1, 2, 4}},
      // Two keys, each its own way: cycle ascending, then name descending.
      {R"(138\2\A\A\12\45\D\A\0)", {2, 4, 1, 3}},
      {R"(138\2\D\A\12\45\A\A\0)", {3, 1, 4, 2}},
  };
  for (const Case& c : cases) {
    // The key lists in the cases end at their closing 0 without a separator, so the backslash
    // before the selection is added here.
    Sorted sorted = Sort(kHead + c.keys + "\\" + kAccountCustomers);
    ASSERT_TRUE(sorted.ok) << c.keys << ": " << sorted.message;
    EXPECT_EQ(sorted.records, c.want) << c.keys;
  }
}

// Descending order is not the ascending list read backwards. The names turn round, but the three
// Smiths stay 1, 3, 5, where a plain reversal would give 5, 3, 1.
TEST_F(SortTest, EqualKeysStayInRecordOrderInBothOrders) {
  WriteCustomers({{.name = "Smith"},
                  {.name = "Jones"},
                  {.name = "Smith"},
                  {.name = "Jones"},
                  {.name = "Smith"},
                  {.name = "Lee"}});
  Sorted ascending = Sort(kHead + R"(12\45\A\A\0\)" + kAccountCustomers);
  EXPECT_EQ(ascending.records, (Records{2, 4, 6, 1, 3, 5}));
  Sorted descending = Sort(kHead + R"(12\45\D\A\0\)" + kAccountCustomers);
  EXPECT_EQ(descending.records, (Records{1, 3, 5, 6, 2, 4}));
  // Ten keys over equal bytes leave every record where it was.
  std::string ten;
  // Bytes 57-81 lie between the name and the zip code and are blank in each record. The keys
  // alternate A and D, so a tie must survive both directions within one sort.
  for (int i = 0; i < 10; ++i) ten += R"(57\25\)" + std::string(i % 2 ? "D" : "A") + R"(\A\)";
  Sorted all_equal = Sort(kHead + ten + R"(0\)" + kAccountCustomers);
  ASSERT_TRUE(all_equal.ok) << all_equal.message;
  EXPECT_EQ(all_equal.records, (Records{1, 2, 3, 4, 5, 6}));
}

// Two inputs lead to the same answer: a file whose two records, one cash and one deleted, both
// fail the selection, and a file of no bytes at all. Either way the older output must give way to
// an empty file.
TEST_F(SortTest, EmptyResultWritesAnEmptyOutputAndCountZero) {
  const std::string text = kHead + R"(2\10\A\A\0\)" + kAccountCustomers;
  for (const std::string& file :
       {CustomerRecord({.type = "C "}) + CustomerRecord({.status = "D"}), std::string()}) {
    store_.Write("CUST.DAT", file);
    store_.Write("TSAC1.3", "an older sort's output");
    Sorted sorted = Sort(text);
    ASSERT_TRUE(sorted.ok) << sorted.message;
    // Sort sets the count to 99 before the call, so a 0 here was stored by RunSort.
    EXPECT_EQ(sorted.count, 0);
    EXPECT_TRUE(store_.Exists("TSAC1.3"));
    EXPECT_EQ(store_.Read("TSAC1.3"), "");
  }
}

// The 200 bytes reach past the last field the selection and key read, so only the missing rest of
// the 256 keeps the record out. Its name "0" sorts before "A"; if it were taken, 3 would lead the
// list.
TEST_F(SortTest, PartialRecordAtTheEndIsLeftOut) {
  // The tail holds a selected record's first 200 bytes.
  WriteCustomers({{.name = "B"}, {.name = "A"}}, CustomerRecord({.name = "0"}).substr(0, 200));
  Sorted sorted = Sort(kHead + R"(12\45\A\A\0\)" + kAccountCustomers);
  ASSERT_TRUE(sorted.ok) << sorted.message;
  EXPECT_EQ(sorted.count, 2);
  EXPECT_EQ(sorted.records, (Records{2, 1}));
}

// Records of one byte: the status alone, sorted on itself.
const std::string kOneByteText =
    R"(7\1\0\0\C:TINY.DAT\C:TSAC1.1\0\1\N\N\0\1\1\A\A\0\N\R\1\1\A\E\O\0)";

// The X makes the file 65536 records long, but it is not selected. The limit therefore applies to
// the numbers of selected records and not to the size of the file.
TEST_F(SortTest, RecordNumbersAndCountAreUnsignedUpTo65535) {
  store_.Write("TINY.DAT", std::string(65535, 'O') + "X");
  Sorted sorted = Sort(kOneByteText, "TSAC1.1");
  ASSERT_TRUE(sorted.ok) << sorted.message;
  EXPECT_EQ(sorted.count, 65535);
  ASSERT_EQ(sorted.records.size(), 65535u);
  // Index 32767 holds record 32768, or 8000h, the first number that would turn negative if it were
  // handled as signed 16 bits.
  EXPECT_EQ(sorted.records[32767], 32768);
  EXPECT_EQ(store_.Read("TSAC1.1").substr(2 * 32767, 2), std::string("\x00\x80", 2));
  // With no length given, substr runs to the end of the file, so this also checks that nothing
  // follows the last number.
  EXPECT_EQ(store_.Read("TSAC1.1").substr(2 * 65534), "\xFF\xFF");
}

TEST_F(SortTest, ASelectedRecordAbove65535IsRefused) {
  store_.Write("TINY.DAT", std::string(65536, 'O'));
  Sorted sorted = Sort(kOneByteText, "TSAC1.1");
  EXPECT_FALSE(sorted.ok);
  EXPECT_EQ(sorted.count, 0);
  EXPECT_EQ(sorted.message,
            "Record 65536 of TINY.DAT is selected, but the sort output holds record numbers up "
            "to 65535 only");
  EXPECT_FALSE(store_.Exists("TSAC1.1"));
}

TEST_F(SortTest, InputThatCannotBeReadOrOutputOverTheInputIsRefused) {
  // No CUST.DAT has been written at this point, so this sort has no input. The test depends on
  // running it before WriteCustomers.
  Sorted missing = Sort(kHead + R"(2\10\A\A\0\)" + kAccountCustomers);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.count, 0);
  EXPECT_FALSE(store_.Exists("TSAC1.3"));

  WriteCustomers(kStore);
  std::string before = store_.Read("CUST.DAT");
  // The output name differs from the input only in case and must still be recognised as the same
  // file, before any byte of it is changed.
  Sorted over =
      Sort(R"(7\3\0\0\C:CUST.DAT\C:cust.dat\0\256\N\N\0\2\10\A\A\0\)" + kAccountCustomers);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.message, "The sort output C:cust.dat is the input file itself");
  EXPECT_EQ(store_.Read("CUST.DAT"), before);
}

}  // namespace
}  // namespace sortkit_test

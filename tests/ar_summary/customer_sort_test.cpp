// The customer sort's pieces: the billing cycle code as typed, the sort output's
// name, the request text sent to the sort kit at stations 1 to 20, and the
// sort output read back in print order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar_summary/ar_summary.h"
#include "base/byte_order.h"
#include "data/sortkit/request.h"
#include "data/sortkit/sort_kit.h"
#include "startup/file_table.h"
#include "tests/ar_summary/summary_fixture.h"
#include "tests/support/temp_store.h"

namespace ar_summary_testing {
namespace {

using ar_summary::ReportChoices;
using ar_summary::SortOrder;

// The code later stands between backslashes in the sort request, so an entry holding a backslash
// is refused: it would split into extra fields. A single character moves to the right ("1" gives "
// 1"), and an empty entry is taken as two blanks.
TEST(CycleCode, TypedCodeIsRightJustifiedInUpperCase) {
  struct Case {
    std::string typed;
    bool taken;
    std::string code;
  };
  for (const Case& c : {Case{"1", true, " 1"}, Case{"12", true, "12"}, Case{"ab", true, "AB"},
                        Case{" 3", true, " 3"}, Case{"", true, "  "}, Case{"\\", false, ""},
                        Case{"1\\", false, ""}}) {
    std::string code;
    EXPECT_EQ(ar_summary::TakeCycleCode(c.typed, &code), c.taken) << c.typed;
    // What a refused entry leaves in the code is left open here.
    if (c.taken) {
      EXPECT_EQ(code, c.code) << c.typed;
    }
  }
}

TEST(SortRequest, TextForEachOrderAndStation) {
  data::FileLocation master;
  master.data_path = "C:CUST.DAT";
  master.record_length = 256;
  struct Case {
    SortOrder order;
    ReportChoices choices;
    int station;
    std::string path;
    std::string text;
  };
  const ReportChoices everyone;
  const ReportChoices cycle_1{.print_everyone = false, .cycle_code = " 1"};
  const ReportChoices cycle_12{.print_everyone = false, .cycle_code = "12"};
  // The second field is the station as one character, the digit up to 9 and then a letter (12
  // gives C, 20 gives K), while the file name keeps the decimal number, as in TSAC1.20. The order
  // changes one pair of fields (2\10, 12\45 or 119\9), and choosing a cycle adds a second \R group
  // that ends in the two-character code.
  const std::vector<Case> cases = {
      // The example of the telephone order for everyone at station 3.
      {SortOrder::kTelephone, everyone, 3, "C:TSAC1.3",
       R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \0)"},
      // Station 12 sends one character, "C", as the work-file letter.
      {SortOrder::kName, cycle_1, 12, "C:TSAC1.12",
       R"(7\C\0\0\C:CUST.DAT\C:TSAC1.12\0\256\N\N\0\12\45\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \R\138\2\A\E\ 1\0)"},
      {SortOrder::kZipCode, cycle_12, 20, "C:TSAC1.20",
       R"(7\K\0\0\C:CUST.DAT\C:TSAC1.20\0\256\N\N\0\119\9\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \R\138\2\A\E\12\0)"},
      {SortOrder::kTelephone, everyone, 9, "C:TSAC1.9",
       R"(7\9\0\0\C:CUST.DAT\C:TSAC1.9\0\256\N\N\0\2\10\A\A\0\N\R\1\1\A\E\O\R\134\2\A\E\A \0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("station " + std::to_string(c.station));
    EXPECT_EQ(ar_summary::SortFilePath(master, c.station), c.path);
    // The path comes from the table, not from SortFilePath, so a wrong file name and a wrong
    // request fail separately.
    std::string text = ar_summary::SortRequest(c.order, c.choices, master, c.path, c.station);
    EXPECT_EQ(text, c.text);
  }
  // Every station's text is one the kit takes.
  for (int station = 1; station <= 20; ++station) {
    data::sortkit::SortRequest parsed;
    std::string path = ar_summary::SortFilePath(master, station);
    platform::Status status = data::sortkit::ParseRequest(
        ar_summary::SortRequest(SortOrder::kName, cycle_12, master, path, station), &parsed);
    EXPECT_TRUE(status.ok()) << station << ": " << status.message();
  }
}

TEST(SortedCustomers, RecordNumbersAreReadUnsignedAcrossBlocks) {
  testing_support::TempStore store;
  std::vector<uint16_t> numbers;
  // From the third entry on (3 * 26 + 32700 = 32778) the numbers pass 32767, where a signed read
  // would turn them negative. From i = 1263 they wrap round in 16 bits, and none of them lands on
  // 0, the answer for no customer.
  for (uint32_t i = 1; i <= 2500; ++i) numbers.push_back(static_cast<uint16_t>(i * 26 + 32700));
  numbers[1023] = 65535;
  std::string bytes;
  for (uint16_t n : numbers) {
    uint8_t two[2];
    base::PutLittle16(two, n);
    bytes.append(reinterpret_cast<const char*>(two), 2);
  }
  store.Write("TSAC1.4", bytes);

  ar_summary::SortedCustomers sorted;
  ASSERT_TRUE(sorted.Open("C:TSAC1.4").ok());
  // Starts at 1 so that the 0 expected below must have been written by Get.
  uint16_t record = 1;
  EXPECT_TRUE(sorted.Get(0, &record).ok());
  EXPECT_EQ(record, 0) << "names no customer";
  // Positions count from 1 and take two bytes each, so 1024 and 1025 lie on either side of byte
  // 2048. The last position, 3, makes the reader go back after it has reached the end.
  for (uint32_t i : {1u, 2u, 1024u, 1025u, 2048u, 2500u, 3u}) {
    ASSERT_TRUE(sorted.Get(i, &record).ok());
    EXPECT_EQ(record, numbers[i - 1]) << i;
  }
  // Reading past the end is no error: the status is still ok, and the 32778 left by position 3
  // must be replaced by 0.
  ASSERT_TRUE(sorted.Get(2501, &record).ok());
  EXPECT_EQ(record, 0) << "past the end";
  sorted.Close();
  EXPECT_FALSE(sorted.Open("C:TSAC1.5").ok()) << "a missing sort output";
}

// The text goes through the sort kit on a store of the test's customers: at station
// 12 for cycle 1, in each order.
TEST_F(SummaryTest, KitSelectsTheAccountCustomersOfTheCycle) {
  WriteCustomers(FixtureCustomers());
  // Must follow WriteCustomers, which loads the file table that is looked up here.
  const data::FileLocation master = startup::ResolveFile(state_.file_table, startup::kCustomerFile);
  struct Case {
    SortOrder order;
    std::vector<uint16_t> records;  // Able 1, Baker 2, Dunn 4; Cole is cycle 2, Eve deleted
  };
  // Zip codes put Dunn (62766) before Baker (62788) and Able (62799). By telephone Dunn comes last
  // because his code, ABCDE, sorts after the digits.
  for (const Case& c : {Case{SortOrder::kTelephone, {1, 2, 4}}, Case{SortOrder::kName, {1, 2, 4}},
                        Case{SortOrder::kZipCode, {4, 2, 1}}}) {
    std::string path = ar_summary::SortFilePath(master, 12);
    uint16_t count = 0;
    platform::Status status = data::sortkit::RunSort(
        ar_summary::SortRequest(c.order, {.print_everyone = false, .cycle_code = " 1"}, master,
                                path, 12),
        &count);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_EQ(count, c.records.size());
    ar_summary::SortedCustomers sorted;
    ASSERT_TRUE(sorted.Open(path).ok());
    for (uint32_t i = 1; i <= count; ++i) {
      uint16_t record = 0;
      ASSERT_TRUE(sorted.Get(i, &record).ok());
      EXPECT_EQ(record, c.records[i - 1]) << static_cast<int>(c.order) << " position " << i;
    }
  }
  // The drive prefix of C:TSAC1.12 leads to the store's own directory.
  EXPECT_TRUE(store_.Exists("TSAC1.12"));
}

}  // namespace
}  // namespace ar_summary_testing

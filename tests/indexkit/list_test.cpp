// V: every entry whose key begins with a text, as a list in the kit's memory area,
// with the rest after a list that filled the area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

struct Listed {
  int status = 0;
  int key_length = 0;
  std::vector<std::pair<std::string, uint32_t>> entries;  // key without zero bytes, record
};

// The status decides how the outputs are read: for a finished or unfinished list, the offset
// points at one byte holding the key length, followed by the items, and the record output is their
// count. With other statuses the entries stay empty and the memory is not read.
Listed SendList(std::string_view command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand(command, status, record, offset);
  Listed listed{status, 0, {}};
  if (status != kit::kOk && status != kit::kListGoesOn) return listed;
  const uint8_t* list = kit::MemoryArea() + offset;
  listed.key_length = list[0];
  // The count comes back in a signed 16-bit output, so it is read as unsigned to keep counts above
  // 32767 positive.
  for (int i = 0; i < static_cast<uint16_t>(record); ++i) {
    // Items follow the length byte without gaps, each a key and a 4-byte record number: with
    // 20-byte keys item 2 starts at 1 + 2 x 24 = 49.
    const uint8_t* item = list + 1 + i * (listed.key_length + 4);
    std::string key;
    for (int k = 0; k < listed.key_length; ++k) {
      if (item[k] != 0) key.push_back(static_cast<char>(item[k]));
    }
    const uint8_t* number = item + listed.key_length;
    listed.entries.push_back({key, (uint32_t{number[0]} << 24) | (uint32_t{number[1]} << 16) |
                                       (uint32_t{number[2]} << 8) | number[3]});
  }
  return listed;
}

class ListTest : public KitTest {};

TEST_F(ListTest, ListsEveryEntryBeginningWithTheKeyInOrder) {
  OpenNew(20, 2);
  EXPECT_EQ(SendList("V\\1\\1\\AAA").status, kit::kNoRecords);
  for (const char* keys : {"AAB01\\x", "AAA02\\y", "AAA01\\x", "BBB01\\y", "AAA03\\x"}) {
    ASSERT_EQ(Send(std::string("I\\1\\") + keys).status, kit::kOk);
  }
  Listed listed = SendList("V\\1\\1\\AAA");
  EXPECT_EQ(listed.status, kit::kOk);
  EXPECT_EQ(listed.key_length, 20);
  // Records are numbered in insertion order, so AAA01, the third one inserted, has record 3
  // although it is listed first.
  EXPECT_EQ(listed.entries, (std::vector<std::pair<std::string, uint32_t>>{
                                {"AAA01", 3}, {"AAA02", 2}, {"AAA03", 5}}));
  listed = SendList("V\\2\\1\\x");
  EXPECT_EQ(listed.entries,
            (std::vector<std::pair<std::string, uint32_t>>{{"x", 1}, {"x", 3}, {"x", 5}}));
  EXPECT_EQ(SendList("V\\1\\1\\").entries.size(), 5u) << "an empty key lists the key number";

  // Nothing begins with the key: the outcomes of a failed G, and no list.
  struct Case {
    std::string command;
    int status;
  };
  // AAA015 falls between AAA01 and AAA02, A0 sorts before AAA01, and ZZZ lies past BBB01, which
  // gives the three different outcomes.
  for (const Case& c :
       {Case{"V\\1\\1\\AAA015", kit::kNoMatch}, Case{"V\\1\\1\\A0", kit::kBeforeFirst},
        Case{"V\\1\\1\\ZZZ", kit::kAfterLast}, Case{"V\\2\\1\\z", kit::kAfterLast},
        Case{"V\\3\\1\\A", kit::kBadCommand},
        Case{"V\\1\\1\\" + std::string(21, 'A'), kit::kKeyTooLarge},
        Case{"V\\1\\1", kit::kBadCommand}, Case{"V\\9\\1\\A", kit::kBadCommand}}) {
    EXPECT_EQ(SendList(c.command).status, c.status) << c.command;
  }
  EXPECT_EQ(SendList("V\\1").status, kit::kBadCommand) << "no list goes on";
}

TEST_F(ListTest, AListThatFillsTheAreaGoesOnWhereItStopped) {
  OpenNew(120, 1);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  for (int i = 0; i < 1200; ++i) {
    ASSERT_EQ(Send("I\\1\\P" + std::to_string(10000 + i)).status, kit::kOk);
  }
  // Q1 sorts right after the last P key, so the list has to stop at the prefix and not at the end
  // of the index.
  ASSERT_EQ(Send("I\\1\\Q1").status, kit::kOk);
  std::vector<std::string> keys;
  Listed listed = SendList("V\\1\\1\\P");
  int replies = 1;
  while (listed.status == kit::kListGoesOn) {
    // An item takes 124 bytes, a 120-byte key and 4 for the record: 61439 / 124 leaves room for
    // 495 whole items, so 1200 entries come as 495, 495 and 210.
    EXPECT_EQ(listed.entries.size(), (65536u - 4096u - 1u) / 124u);
    for (const auto& [key, record] : listed.entries) keys.push_back(key);
    listed = SendList("V\\1");
    ++replies;
  }
  EXPECT_EQ(listed.status, kit::kOk);
  for (const auto& [key, record] : listed.entries) keys.push_back(key);
  EXPECT_EQ(replies, 3);
  ASSERT_EQ(keys.size(), 1200u);
  for (int i = 0; i < 1200; ++i)
    EXPECT_EQ(keys[static_cast<size_t>(i)], "P" + std::to_string(10000 + i));
  EXPECT_EQ(SendList("V\\1").status, kit::kBadCommand) << "the list has ended";
}

TEST_F(ListTest, IntegerKeysAreNotListed) {
  OpenNew(2, 1, 'I');
  ASSERT_EQ(Send("I\\1\\7").status, kit::kOk);
  EXPECT_EQ(SendList("V\\1\\1\\7").status, kit::kGenericInteger);
}

}  // namespace
}  // namespace indexkit_test

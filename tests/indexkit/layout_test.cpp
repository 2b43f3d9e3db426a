// The index and map files by exact bytes.
#include <gtest/gtest.h>

#include <string>

#include "data/indexkit/checker.h"
#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string Node(const std::string& index_bytes, int number) {
  return index_bytes.substr(static_cast<size_t>(number - 1) * 1024, 1024);
}

using LayoutTest = KitTest;

TEST_F(LayoutTest, NewIndexHasItsHeaderAndTheEndMarkerAlone) {
  OpenNew(20, 3);
  std::string map = store_.Read("TEST.MAP");
  ASSERT_EQ(map.size(), 128u);
  std::string fields = Bytes({21, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 18, 3, 1, 'A', 0, 1, 0, 0, 0});
  EXPECT_EQ(map.substr(0, 20), fields);
  EXPECT_EQ(map.substr(20), std::string(108, '\0'));

  std::string index = store_.Read("TEST.IDX");
  ASSERT_EQ(index.size(), 1024u);
  // One entry, the end marker: key number 4 (three keys + 1), zero key, record 0.
  std::string expected = Bytes({1, 1, 0, 0, 0, 4}) + std::string(20 + 4 + 2, '\0');
  expected.resize(1024, '\0');
  EXPECT_EQ(index, expected);
}

TEST_F(LayoutTest, TwentyByteKeysMakeEntriesOf27BytesAnd36ToANode) {
  OpenNew(20);
  EXPECT_EQ(store_.Read("TEST.MAP")[11], 18);  // H
  // 35 records and the end marker fill node 1 to 2 x H = 36 entries.
  for (int i = 1; i <= 35; ++i) {
    char key[8];
    std::snprintf(key, sizeof(key), "K%03d", i);
    ASSERT_EQ(Send(std::string("I\\1\\") + key).status, kit::kOk);
  }
  std::string index = store_.Read("TEST.IDX");
  ASSERT_EQ(index.size(), 1024u);
  EXPECT_EQ(index[0], 36);
  // Entry 3 at 5 + 2 x 27: key number 1, "K003" filled with zeros, record 3 most
  // significant byte first, no child.
  std::string entry =
      Bytes({1, 'K', '0', '0', '3'}) + std::string(16, '\0') + Bytes({0, 0, 0, 3, 0, 0});
  EXPECT_EQ(index.substr(5 + 2 * 27, 27), entry);
  EXPECT_EQ(index.substr(5 + 36 * 27), std::string(1024 - 5 - 36 * 27, '\0'));

  // The 37th entry splits node 1: H entries stay, the middle one moves up into a new
  // root, H go to a new node.
  ASSERT_EQ(Send("I\\1\\K036").status, kit::kOk);
  index = store_.Read("TEST.IDX");
  ASSERT_EQ(index.size(), 3u * 1024);
  std::string map = store_.Read("TEST.MAP");
  EXPECT_EQ(map.substr(9, 2), Bytes({3, 0}));   // root
  EXPECT_EQ(map.substr(16, 2), Bytes({3, 0}));  // nodes
  EXPECT_EQ(Node(index, 1)[0], 18);
  EXPECT_EQ(Node(index, 2)[0], 18);
  std::string root = Node(index, 3);
  EXPECT_EQ(root.substr(0, 5), Bytes({1, 3, 0, 1, 0}));
  EXPECT_EQ(root.substr(5, 27),
            Bytes({1, 'K', '0', '1', '9'}) + std::string(16, '\0') + Bytes({0, 0, 0, 19, 2, 0}));
  EXPECT_TRUE(data::indexkit::CheckIndex("TEST.IDX").ok());
}

TEST_F(LayoutTest, DeletedRecordNumberIsTheNextOneGivenOut) {
  OpenNew(10, 2);
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(i);
    ASSERT_EQ(Send("I\\1\\name" + n + "\\code" + n), (Reply{kit::kOk, i, ""}));
  }
  ASSERT_EQ(Send("D\\7\\Y\\1\\name7\\code7"), (Reply{kit::kOk, 7, ""}));
  std::string map = store_.Read("TEST.MAP");
  EXPECT_EQ(map.substr(1, 8), Bytes({9, 0, 0, 0, 1, 0, 0, 0}));  // highest 9, one freed
  EXPECT_EQ(map.substr(128, 4), Bytes({7, 0, 0, 0}));
  EXPECT_EQ(Send("I\\1\\new\\one"), (Reply{kit::kOk, 7, ""}));
  EXPECT_EQ(store_.Read("TEST.MAP").substr(1, 8), Bytes({9, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Send("I\\1\\newer\\two"), (Reply{kit::kOk, 10, ""}));
  EXPECT_TRUE(data::indexkit::CheckIndex("TEST.IDX").ok());
}

TEST_F(LayoutTest, IntegerKeysAreStoredMostSignificantByteFirst) {
  OpenNew(2, 1, 'I');
  EXPECT_EQ(store_.Read("TEST.MAP")[14], 'I');
  ASSERT_EQ(Send("I\\1\\258").status, kit::kOk);
  EXPECT_EQ(store_.Read("TEST.IDX").substr(5, 9), Bytes({1, 1, 2, 0, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace indexkit_test

// The rollback journal beside an index: its bytes, what a damaged one is taken
// for, who rolls a journal back, and what writes none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "platform/block_file.h"
#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

std::string Little(uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char byte : bytes) hash = (hash ^ static_cast<uint8_t>(byte)) * 0x100000001b3ULL;
  return hash;
}

class JournalTest : public KitTest {
 protected:
  void TearDown() override {
    platform::StopDroppingChanges();
    KitTest::TearDown();
  }
  std::string Index() const { return store_.Read("TEST.IDX"); }
  std::string Map() const { return store_.Read("TEST.MAP"); }

  // Sends the command with the changes after the first `allowed` dropped.
  void SendCutShort(const std::string& command, int allowed) {
    platform::DropChangesAfter(allowed, false);
    Send(command);
    platform::StopDroppingChanges();
  }
};

TEST_F(JournalTest, JournalHoldsTheOriginalBlocksAndLengthsByExactBytes) {
  OpenNew(20);
  std::string index = Index();
  std::string map = Map();
  mode_t umask_before = umask(0);
  SendCutShort("I\\1\\A", 2);  // the journal made and written, nothing else
  umask(umask_before);
  struct stat st;
  ASSERT_EQ(stat("TEST.JNL", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);  // the store's group alone, as every file made
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  std::string expected = "ZEBJNL01" + Little(1024, 8) + Little(128, 8) + Little(2, 4) +
                         // node 1 of the index file, as it was
                         "\x01" + Little(0, 8) + Little(1024, 4) + index +
                         // the header fields of the map file
                         "\x02" + Little(0, 8) + Little(20, 4) + map.substr(0, 20);
  expected += Little(Fnv1a(expected), 8);
  EXPECT_EQ(store_.Read("TEST.JNL"), expected);
}

TEST_F(JournalTest, JournalThatIsNotWholeIsRemovedUnused) {
  OpenNew(20);
  SendCutShort("I\\1\\A", 2);
  std::string journal = store_.Read("TEST.JNL");
  ASSERT_FALSE(journal.empty());
  // The index as a later command left it: a journal that is not whole must not
  // take it back.
  kit::ResetKit();
  ASSERT_TRUE(kit::CreateIndex("C:TEST.IDX", 20, 1, 'A').ok());
  ASSERT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\B").status, kit::kOk);
  std::string index = Index();
  std::string map = Map();
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages = {
      {"cut short by a byte", [](std::string& j) { j.pop_back(); }},
      {"cut short by half", [](std::string& j) { j.resize(j.size() / 2); }},
      {"a saved byte changed", [](std::string& j) { j[100] ^= 1; }},
      {"the checksum changed", [](std::string& j) { j.back() ^= 1; }},
      {"another start", [](std::string& j) { j[0] = 'X'; }},
      {"empty", [](std::string& j) { j.clear(); }},
      {"zeros where the end should be",
       [](std::string& j) { std::fill(j.begin() + 1000, j.end(), '\0'); }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    std::string damaged = journal;
    damage(damaged);
    store_.Write("TEST.JNL", damaged);
    EXPECT_EQ(Send("G\\1\\1\\B"), (Reply{kit::kOk, 1, "B"}));
    EXPECT_FALSE(store_.Exists("TEST.JNL"));
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Map(), map);
  }
}

TEST_F(JournalTest, NewIndexTakesTheOldOnesJournalAway) {
  OpenNew(20);
  SendCutShort("I\\1\\A", 3);
  ASSERT_TRUE(store_.Exists("TEST.JNL"));
  kit::ResetKit();
  ASSERT_TRUE(kit::CreateIndex("C:TEST.IDX", 30, 1, 'A').ok());
  EXPECT_FALSE(store_.Exists("TEST.JNL"));
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk);
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
}

TEST_F(JournalTest, AnyCommandOnAnySlotRollsBackWhatAnotherLeftHalfDone) {
  OpenNew(20);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  ASSERT_EQ(Send("O\\C:TEST.IDX\\2").status, kit::kOk);
  std::string index = Index();
  std::string map = Map();
  // Slot 1's insert stops after the journal and its first change to the index.
  SendCutShort("I\\1\\B", 3);
  ASSERT_TRUE(store_.Exists("TEST.JNL"));
  ASSERT_NE(Index(), index);
  // A search on slot 2 finds the journal and takes the index back first.
  EXPECT_EQ(Send("G\\1\\2\\B"), (Reply{kit::kAfterLast, 1, "A"}));
  EXPECT_FALSE(store_.Exists("TEST.JNL"));
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  EXPECT_EQ(Send("I\\1\\C"), (Reply{kit::kOk, 2, ""}));
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
}

TEST_F(JournalTest, SearchesAndRefusedCommandsChangeNothing) {
  OpenNew(10, 2);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\apple\\x1").status, kit::kOk);
  platform::DropChangesAfter(INT_MAX, false);
  for (const char* command :
       {"G\\1\\1\\a", "G\\2\\1\\zz", "A\\1\\1\\1\\apple", "N\\1", "F\\2\\1", "L\\1\\1",
        "D\\1\\Y\\1\\apple\\x2", "I\\1\\one", "I\\1\\elevenbytes\\x", "R\\1\\1\\1\\pear\\fig"}) {
    Send(command);
    EXPECT_EQ(platform::ChangesSeen(), 0) << command;
  }
  EXPECT_FALSE(store_.Exists("TEST.JNL"));
}

TEST_F(JournalTest, OpenRefusesABadSyncSettingAndAnIndexNamedLikeItsJournal) {
  ASSERT_TRUE(kit::CreateIndex("C:TEST.IDX", 10, 1, 'A').ok());
  setenv("ZEB_SYNC", "maybe", 1);
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kNotCreatedOnOpen);
  EXPECT_EQ(kit::KitFault(), "Setting ZEB_SYNC=maybe is neither on nor off");
  setenv("ZEB_SYNC", "on", 1);
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk);

  EXPECT_EQ(kit::CreateIndex("C:odd.jnl", 10, 1, 'A').message(),
            "The index C:odd.jnl cannot be its own journal");
  store_.Write("ODD.JNL", kit::NewIndexFileBytes(10, 1, 'A'));
  store_.Write("ODD.MAP", kit::NewMapFileBytes(10, 1, 'A'));
  EXPECT_EQ(Send("O\\C:ODD.JNL\\2").status, kit::kNotCreatedOnOpen);
  EXPECT_NE(kit::KitFault().find("cannot be its own journal"), std::string::npos);
}

}  // namespace
}  // namespace indexkit_test

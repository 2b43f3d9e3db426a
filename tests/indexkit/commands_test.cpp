// The kit's commands and their statuses on small indexes of known contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

// Sends text commands to the index kit and compares the whole reply: status, record number and
// key. Parts are separated by backslashes, and a search names the key number before the slot, so
// G\2\1\x3 looks for x3 among the second keys through slot 1. FruitTest starts from four known
// records; the KitTest cases open an index with the key length and key count they need. Replies
// depend on what was sent before, since the record numbers and each slot's position carry over
// from one command to the next.
struct Case {
  std::string command;
  Reply reply;
};

// Records 1 apple/x1, 2 banana/x2, 3 banana/x3, 4 cherry/x4 under two key numbers.
class FruitTest : public KitTest {
 protected:
  // Record numbers are handed out from 1 in the order of insertion, so the order of this list
  // fixes the numbers that the tests expect.
  void SetUp() override {
    KitTest::SetUp();
    OpenNew(10, 2);
    ASSERT_EQ(Send("Y\\2").status, kit::kOk);
    for (const char* keys : {"apple\\x1", "banana\\x2", "banana\\x3", "cherry\\x4"}) {
      ASSERT_EQ(Send(std::string("I\\1\\") + keys).status, kit::kOk);
    }
  }

  // The cases run in order against the same slots, so an N answers from the position left by the
  // case before it.
  void ExpectReplies(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Send(c.command), c.reply) << c.command;
  }
};

TEST_F(FruitTest, SearchesDeliverTheEntryOrItsNeighbour) {
  // G accepts a key that begins with the text given, so "b" finds banana. A looks past a pair of
  // key and record: after banana of record 2 comes banana of record 3, while record 0 lies before
  // both and gives record 2.
  ExpectReplies({
      {"G\\1\\1\\b", {kit::kOk, 2, "banana"}},
      {"G\\ 1\\ 1\\banana", {kit::kOk, 2, "banana"}},
      {"G\\1\\1\\", {kit::kOk, 1, "apple"}},
      {"G\\2\\1\\x3", {kit::kOk, 3, "x3"}},
      // Nothing begins with the key: the next entry, 13 when none comes before it,
      // 15 with the last entry when none comes after it.
      {"G\\1\\1\\bananas", {kit::kNoMatch, 4, "cherry"}},
      {"G\\1\\1\\aa", {kit::kBeforeFirst, 1, "apple"}},
      {"G\\1\\1\\d", {kit::kAfterLast, 4, "cherry"}},
      {"G\\2\\1\\y", {kit::kAfterLast, 4, "x4"}},
      {"A\\1\\2\\1\\banana", {kit::kOk, 3, "banana"}},
      {"A\\1\\0\\1\\banana", {kit::kOk, 2, "banana"}},
      {"A\\1\\4\\1\\cherry", {kit::kAfterLast, 4, "cherry"}},
      {"A\\2\\0\\1\\", {kit::kOk, 1, "x1"}},
      {"F\\2\\1", {kit::kOk, 1, "x1"}},
      {"L\\1\\1", {kit::kOk, 4, "cherry"}},
      {"L\\2\\1", {kit::kOk, 4, "x4"}},
  });
}

TEST_F(FruitTest, NextStepsThroughOneKeyNumberAndStaysOnItsLastEntry) {
  ExpectReplies({
      {"G\\1\\1\\banana", {kit::kOk, 2, "banana"}},
      {"N\\1", {kit::kOk, 3, "banana"}},
      {"N\\1", {kit::kOk, 4, "cherry"}},
      {"N\\1", {kit::kAfterLast, 4, "cherry"}},
      {"N\\1", {kit::kAfterLast, 4, "cherry"}},
  });
  // A slot that has delivered nothing yet starts at the first entry.
  ASSERT_EQ(Send("K\\1").status, kit::kOk);
  // Closing and opening again drops the position on cherry that the steps above left in the slot.
  ASSERT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk);
  EXPECT_EQ(Send("N\\1"), (Reply{kit::kOk, 1, "apple"}));
}

TEST_F(FruitTest, MalformedCommandsAreRefusedWithTheirStatus) {
  // One character more than the key length of 10 given to OpenNew.
  std::string long_key(11, 'k');
  ExpectReplies({
      {"", {kit::kBadCommand, 0, ""}},
      {"G", {kit::kBadCommand, 0, ""}},
      {"GG\\1\\1\\a", {kit::kBadCommand, 0, ""}},
      {"g\\1\\1\\a", {kit::kBadCommand, 0, ""}},
      {"G\\1\\1", {kit::kBadCommand, 0, ""}},
      {"G\\1\\1\\a\\b", {kit::kBadCommand, 0, ""}},
      {"G\\1\\21\\a", {kit::kBadCommand, 0, ""}},
      {"G\\1\\0\\a", {kit::kBadCommand, 0, ""}},
      {"G\\3\\1\\a", {kit::kBadCommand, 0, ""}},
      {"G\\1x\\1\\a", {kit::kBadCommand, 0, ""}},
      {"A\\1\\-1\\1\\a", {kit::kBadCommand, 0, ""}},
      {"D\\1\\X\\1\\apple\\x1", {kit::kBadCommand, 0, ""}},
      {"Q\\1", {kit::kBadCommand, 0, ""}},
      {"Y\\1", {kit::kBadCommand, 0, ""}},
      {"O\\C:TEST.IDX", {kit::kBadCommand, 0, ""}},
      {"G\\1\\1\\" + long_key, {kit::kKeyTooLarge, 0, ""}},
      {"I\\1\\" + long_key + "\\x", {kit::kKeyTooLarge, 0, ""}},
      {"I\\1\\onlyone", {kit::kWrongKeyCount, 0, ""}},
      {"I\\1\\a\\b\\c", {kit::kWrongKeyCount, 0, ""}},
      {"D\\1\\Y\\1\\apple", {kit::kWrongKeyCount, 0, ""}},
      {"G\\1\\2\\a", {kit::kUnopenedFile, 0, ""}},
      {"K\\2", {kit::kNotPresentWhenClosed, 0, ""}},
      {"O\\C:MISSING.IDX\\2", {kit::kNotCreatedOnOpen, 0, ""}},
  });
  // None of them changed anything.
  data::indexkit::CheckReport report;
  data::indexkit::CheckIndex("TEST.IDX", &report);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.records, 4u);
  // Number 5 follows directly on the four records, so the refused inserts above used up no number.
  EXPECT_EQ(Send("I\\1\\date\\x5").record, 5);
}

TEST_F(FruitTest, DeleteRemovesEveryKeyOrNone) {
  // Record 2 does have the key banana but not x9. The one match must not be removed on its own,
  // which the search for banana two lines further down confirms.
  EXPECT_EQ(Send("D\\2\\Y\\1\\banana\\x9"), (Reply{kit::kKeyNotFoundOnDelete, 0, ""}));
  EXPECT_EQ(Send("D\\2\\N\\1\\banana\\x9"), (Reply{kit::kKeyNotFoundOnDelete, 0, ""}));
  EXPECT_EQ(Send("G\\1\\1\\banana"), (Reply{kit::kOk, 2, "banana"}));
  EXPECT_EQ(Send("D\\2\\Y\\1\\banana\\x2"), (Reply{kit::kOk, 2, ""}));
  EXPECT_EQ(Send("G\\1\\1\\banana"), (Reply{kit::kOk, 3, "banana"}));
  EXPECT_EQ(Send("G\\2\\1\\x2"), (Reply{kit::kNoMatch, 3, "x3"}));
  EXPECT_EQ(Send("D\\2\\Y\\1\\banana\\x2"), (Reply{kit::kKeyNotFoundOnDelete, 0, ""}));
  // The number freed by deleting record 2 is given out again before a new number 5.
  EXPECT_EQ(Send("I\\1\\elder\\x5").record, 2);
}

// A tree of several hundred nodes emptied in a scattered order: deletes merge nodes
// on several levels at once, and the free-node chain numbers reach the hundreds, so
// that a freed node's bytes can read like a node number near the root.
TEST_F(KitTest, EmptyingALargeTreeInScatteredOrderSucceeds) {
  OpenNew(120);
  const int records = 4000;
  // Adding 100000 keeps all the keys the same width, so their text order is the order of the
  // record numbers.
  auto key = [](int record) { return "k" + std::to_string(100000 + record); };
  for (int record = 1; record <= records; ++record) {
    ASSERT_EQ(Send("I\\1\\" + key(record)).record, record);
  }
  for (int i = 0; i < records; ++i) {
    // 37 and 4000 have no common factor, so each record comes up exactly once: 1, 38, 75 and so
    // on, with i = 109 wrapping round to 4033 % 4000 + 1 = 34.
    int record = i * 37 % records + 1;
    std::string command = "D\\" + std::to_string(record) + "\\Y\\1\\" + key(record);
    ASSERT_EQ(Send(command), (Reply{kit::kOk, record, ""}))
        << command << ": " << data::indexkit::KitFault();
  }
  EXPECT_EQ(Send("F\\1\\1").status, kit::kNoRecords);
  data::indexkit::CheckReport report;
  data::indexkit::CheckIndex("TEST.IDX", &report);
  EXPECT_TRUE(report.ok()) << report.faults.front();
}

TEST_F(FruitTest, ReplaceMovesOneKeyOfARecord) {
  EXPECT_EQ(Send("R\\2\\3\\1\\x3\\z3"), (Reply{kit::kOk, 3, ""}));
  EXPECT_EQ(Send("G\\2\\1\\z"), (Reply{kit::kOk, 3, "z3"}));
  // With x3 gone the search falls through to the next entry, x4, which shows that the old key was
  // removed and not just joined by z3.
  EXPECT_EQ(Send("G\\2\\1\\x3"), (Reply{kit::kNoMatch, 4, "x4"}));
  EXPECT_EQ(Send("R\\2\\3\\1\\x3\\w3"), (Reply{kit::kKeyNotFoundOnDelete, 0, ""}));
  EXPECT_EQ(Send("R\\1\\1\\1\\apple\\" + std::string(11, 'k')).status, kit::kKeyTooLarge);
  EXPECT_TRUE(data::indexkit::CheckIndex("TEST.IDX").ok());
}

TEST_F(KitTest, EmptyIndexAnswersEverySearchWith16) {
  OpenNew(8, 2);
  for (const char* command : {"G\\1\\1\\a", "A\\1\\1\\1\\a", "N\\1", "F\\2\\1", "L\\1\\1"}) {
    EXPECT_EQ(Send(command), (Reply{kit::kNoRecords, 0, ""})) << command;
  }
  // A malformed search is still malformed.
  EXPECT_EQ(Send("G\\3\\1\\a").status, kit::kBadCommand);
  EXPECT_EQ(Send("A\\1\\1\\1\\" + std::string(9, 'k')).status, kit::kKeyTooLarge);
  ASSERT_EQ(Send("I\\1\\a\\b").status, kit::kOk);
  // The searches on the empty index have left the slot at its end, so N does not deliver the entry
  // inserted since, unlike in a slot just opened. The G that follows finds it.
  EXPECT_EQ(Send("N\\1"), (Reply{kit::kAfterLast, 0, ""}));
  EXPECT_EQ(Send("G\\1\\1\\a"), (Reply{kit::kOk, 1, "a"}));
  ASSERT_EQ(Send("D\\1\\Y\\1\\a\\b").status, kit::kOk);
  EXPECT_EQ(Send("G\\1\\1\\a"), (Reply{kit::kNoRecords, 0, ""}));
}

// Keys compare as two unsigned bytes, high byte first: 7 comes before 300 (01 2c), and -1 (ff ff)
// comes after both, level with 65535. The records are numbered 1 to 4 in the order of insertion,
// not of value.
TEST_F(KitTest, IntegerKeysSortAsTheirStoredBytes) {
  OpenNew(2, 1, 'I');
  for (const char* key : {"300", "-1", "7", " 65535"}) {
    EXPECT_EQ(Send(std::string("I\\1\\") + key).status, kit::kOk) << key;
  }
  // Both ends of the range are overstepped by one here. A leading space is accepted above, but a
  // space between digits is not.
  for (const char* key : {"abc", "65536", "-32769", "", "1 2"}) {
    EXPECT_EQ(Send(std::string("I\\1\\") + key), (Reply{kit::kWrongKeyForInteger, 0, ""})) << key;
  }
  EXPECT_EQ(Send("G\\1\\1\\7"), (Reply{kit::kGenericInteger, 0, ""}));
  EXPECT_EQ(Send("F\\1\\1"), (Reply{kit::kOk, 3, "\x07"}));
  EXPECT_EQ(Send("N\\1"), (Reply{kit::kOk, 1, "\x01\x2c"}));
  EXPECT_EQ(Send("A\\1\\1\\1\\300"), (Reply{kit::kOk, 2, "\xff\xff"}));
  EXPECT_EQ(Send("D\\1\\Y\\1\\300").status, kit::kOk);
  std::vector<data::indexkit::DumpEntry> entries;
  platform::Status listing = data::indexkit::DumpIndex("TEST.IDX", &entries);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "7");
  // The bytes do not tell -1 from 65535, so the listing shows such a key as the unsigned number.
  EXPECT_EQ(entries[2].key, "65535");
}

TEST_F(KitTest, SlotsKeepTheirOwnIndexesAndPositions) {
  ASSERT_TRUE(data::indexkit::CreateIndex("C:TWO.IDX", 4, 1, 'A').ok());
  OpenNew(6);
  ASSERT_EQ(Send("O\\C:TWO.IDX\\20").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\one").status, kit::kOk);
  ASSERT_EQ(Send("I\\20\\two").status, kit::kOk);
  ASSERT_EQ(Send("I\\20\\twp").status, kit::kOk);
  EXPECT_EQ(Send("G\\1\\20\\tw"), (Reply{kit::kOk, 1, "two"}));
  EXPECT_EQ(Send("G\\1\\1\\o"), (Reply{kit::kOk, 1, "one"}));
  // The search in slot 1 just before must not have moved slot 20, which goes on from "two".
  EXPECT_EQ(Send("N\\20"), (Reply{kit::kOk, 2, "twp"}));
  // The limit belongs to the index and not to the kit: six letters would fit the index in slot 1
  // but not this one, made for four.
  EXPECT_EQ(Send("I\\20\\longer"), (Reply{kit::kKeyTooLarge, 0, ""}));
}

// Ascending keys leave every node half full, the fastest way to the deepest tree.
TEST_F(KitTest, TreeDeeperThanSevenLevelsIsRefusedWithKeySpaceFull) {
  OpenNew(120);
  int status = kit::kOk;
  int inserted = 0;
  while (status == kit::kOk) {
    char key[16];
    // The zero padding keeps the keys ascending as text; without it "10" would sort before "9" and
    // the tree would not fill from left to right.
    std::snprintf(key, sizeof(key), "%08d", inserted + 1);
    status = Send(std::string("I\\1\\") + key).status;
    if (status == kit::kOk) ++inserted;
  }
  EXPECT_EQ(status, kit::kKeySpaceFull);
  data::indexkit::CheckReport report;
  data::indexkit::CheckIndex("TEST.IDX", &report);
  ASSERT_TRUE(report.ok()) << report.faults.front();
  EXPECT_EQ(report.depth, 7);
  EXPECT_EQ(report.records, static_cast<uint32_t>(inserted));
  // The refused record took no record number and nothing was written.
  EXPECT_EQ(Send("D\\1\\Y\\1\\00000001").status, kit::kOk);
  // The key "0" sorts before all the others, into the half-full left end of the tree, so it needs
  // no new level and takes the number 1 just freed.
  EXPECT_EQ(Send("I\\1\\0").record, 1);
}

}  // namespace
}  // namespace indexkit_test

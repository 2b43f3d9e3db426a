// The redo log with flushes on: its bytes, what a station reads through it, a tail a
// crash tore off, and logs a clerk planted or damaged.
#include "data/indexkit/redo_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/hold.h"
#include "data/indexkit/map_header.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/store_accounts.h"

namespace indexkit_test {
namespace {

using testing_support::BytesOf;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Little(uint64_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// Where the log's last entry of its generation ends (the file runs on past it).
size_t EntriesEnd(const std::string& log) {
  uint64_t generation = 0;
  EXPECT_EQ(kit::DecodeRedoHeader(log, &generation), kit::RedoHeader::kSound);
  size_t end = kit::kRedoEntriesStart;
  uint64_t length = 0;
  while (kit::RedoEntryStart(std::string_view(log).substr(end), generation, &length)) {
    end += length;
  }
  return end;
}

class RedoLogTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    setenv("ZEB_SYNC", "on", 1);
    Send("Y\\2");
    OpenNew(8);
  }
  // Reopened as a station that starts after the others stopped.
  std::vector<std::string> Keys() {
    kit::ResetKit();
    Send("Y\\2");
    EXPECT_EQ(Send("O\\TEST.IDX\\1").status, kit::kOk) << kit::KitFault();
    std::vector<std::string> keys;
    for (Reply reply = Send("F\\1\\1"); reply.status == kit::kOk; reply = Send("N\\1")) {
      keys.push_back(reply.key);
    }
    kit::CheckReport report;
    kit::CheckIndex("TEST.IDX", &report);
    EXPECT_TRUE(report.ok()) << (report.faults.empty() ? "" : report.faults.front());
    return keys;
  }
  // The files as a station that was killed after these changes leaves them: the
  // changes in the log only.
  struct Crashed {
    std::string index, map, log;
  };
  Crashed KilledAfter(const std::vector<std::string>& inserts) {
    for (const std::string& key : inserts) EXPECT_EQ(Send("I\\1\\" + key).status, kit::kOk);
    Crashed files{BytesOf("TEST.IDX"), BytesOf("TEST.MAP"), BytesOf("TEST.RDO")};
    kit::ResetKit();
    return files;
  }
  void PutBack(const Crashed& files, const std::string& log) {
    WriteBytes("TEST.IDX", files.index);
    WriteBytes("TEST.MAP", files.map);
    WriteBytes("TEST.RDO", log);
  }
};

TEST(RedoLogBytes, HeaderAndEntryAreTheBytesTheLayoutStates) {
  uint64_t generation = 0x0807060504030201ULL;
  std::string header = kit::EncodeRedoHeader(generation);
  std::string fields = "ZEBRDO01" + Little(generation, 8) + std::string(8, '\0');
  EXPECT_EQ(header, fields + Little(kit::JournalChecksum(fields), 8));

  uint8_t node[kit::kNodeSize];
  for (int i = 0; i < kit::kNodeSize; ++i) node[i] = static_cast<uint8_t>(i);
  uint8_t freed[4] = {9, 0, 0, 0};
  std::vector<kit::BlockWrite> writes = {
      {kit::JournalFile::kIndex, 2 * kit::kNodeSize, node, kit::kNodeSize},
      {kit::JournalFile::kMap, kit::kMapHeaderSize + 4, freed, 4}};
  std::string entry = kit::EncodeRedoEntry(generation, 3 * kit::kNodeSize, 136, writes);
  std::string body =
      Little(entry.size(), 8) + Little(generation, 8) + Little(3 * kit::kNodeSize, 8) +
      Little(136, 8) + Little(2, 4) + "\x01" + Little(2 * kit::kNodeSize, 8) +
      Little(kit::kNodeSize, 4) + std::string(reinterpret_cast<const char*>(node), kit::kNodeSize) +
      "\x02" + Little(kit::kMapHeaderSize + 4, 8) + Little(4, 4) + std::string("\x09\0\0\0", 4);
  EXPECT_EQ(entry, body + Little(kit::JournalChecksum(body), 8));

  kit::RedoEntry decoded;
  ASSERT_TRUE(kit::DecodeRedoEntry(entry + "left over", generation, &decoded));
  EXPECT_EQ(decoded.length, entry.size());
  ASSERT_EQ(decoded.blocks.size(), 2u);
  EXPECT_EQ(decoded.blocks[1].offset, kit::kMapHeaderSize + 4u);
  EXPECT_FALSE(kit::DecodeRedoEntry(entry, generation + 1, &decoded)) << "another generation's";
  EXPECT_FALSE(kit::DecodeRedoEntry(entry.substr(0, entry.size() - 1), generation, &decoded));
  // A block no command writes (half a node), its checksum sound all the same.
  std::vector<kit::BlockWrite> odd = {{kit::JournalFile::kIndex, 512, node, 512}};
  EXPECT_FALSE(
      kit::DecodeRedoEntry(kit::EncodeRedoEntry(generation, 4096, 128, odd), generation, &decoded));
}

// The change stands in the log alone until the slot is closed; another slot (a
// station of its own) reads it there, and the close puts it into the files.
TEST_F(RedoLogTest, ChangesAreReadThroughTheLogAndTheCloseEmptiesItIntoTheFiles) {
  std::string index = BytesOf("TEST.IDX");
  ASSERT_EQ(Send("I\\1\\SMITH").status, kit::kOk);
  EXPECT_EQ(BytesOf("TEST.IDX"), index);
  EXPECT_FALSE(std::filesystem::exists("TEST.JNL"));
  EXPECT_GT(std::filesystem::file_size("TEST.RDO"), kit::kRedoHeaderBytes);
  ASSERT_EQ(Send("O\\TEST.IDX\\2").status, kit::kOk);
  EXPECT_EQ(Send("G\\1\\2\\SMITH"), (Reply{0, 1, "SMITH"}));
  ASSERT_EQ(Send("I\\2\\JONES").status, kit::kOk);
  EXPECT_EQ(Send("G\\1\\1\\JONES"), (Reply{0, 2, "JONES"})) << "slot 1 takes in slot 2's change";
  kit::ResetKit();
  EXPECT_FALSE(kit::RedoLogHoldsChanges(BytesOf("TEST.RDO")));
  EXPECT_NE(BytesOf("TEST.IDX"), index);
  std::filesystem::remove("TEST.RDO");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"JONES", "SMITH"})) << "the files hold it all";
}

// A copy taken as a backup takes it (holding the index as a writer would) holds the
// changes that stand in the log alone, and leaves them in the files.
TEST_F(RedoLogTest, AHoldForACopyEmptiesTheLogIntoTheFilesItReads) {
  ASSERT_EQ(Send("I\\1\\SMITH").status, kit::kOk);
  ASSERT_TRUE(kit::RedoLogHoldsChanges(BytesOf("TEST.RDO")));
  kit::IndexHold hold;
  ASSERT_EQ(hold.Take("TEST.IDX"), kit::kOk) << hold.fault();
  std::string index;
  std::string map;
  ASSERT_EQ(hold.ReadFiles(&index, &map), kit::kOk);
  hold.Release();
  EXPECT_FALSE(kit::RedoLogHoldsChanges(BytesOf("TEST.RDO")));
  EXPECT_EQ(index, BytesOf("TEST.IDX"));
  EXPECT_EQ(map, BytesOf("TEST.MAP"));
  EXPECT_EQ(Send("G\\1\\1\\SMITH"), (Reply{0, 1, "SMITH"}));
  kit::ResetKit();
  std::filesystem::remove("TEST.RDO");
  EXPECT_EQ(Keys(), std::vector<std::string>{"SMITH"});
}

// A log grown past its bound is emptied into the files by the change that finds it
// so, under a new generation; a station that read the old one reads on across it.
TEST_F(RedoLogTest, AFullLogIsEmptiedIntoTheFilesAndOthersReadOnAcrossIt) {
  ASSERT_EQ(Send("O\\TEST.IDX\\2").status, kit::kOk);
  auto generation = [] { return BytesOf("TEST.RDO").substr(8, 8); };
  ASSERT_EQ(Send("I\\1\\K0").status, kit::kOk);
  ASSERT_EQ(Send("G\\1\\2\\K0").status, kit::kOk);
  const std::string first = generation();
  int keys = 1;
  while (generation() == first && keys < 20000) {
    ASSERT_EQ(Send("I\\1\\K" + std::to_string(keys++)).status, kit::kOk);
  }
  ASSERT_NE(generation(), first) << "emptied after " << keys << " changes";
  EXPECT_LT(std::filesystem::file_size("TEST.RDO"), 2 * kit::kCheckpointBytes);
  int seen = 0;
  for (Reply reply = Send("F\\1\\2"); reply.status == kit::kOk; reply = Send("N\\2")) ++seen;
  EXPECT_EQ(seen, keys) << "slot 2, which read the log before it was emptied";
  EXPECT_EQ(Keys().size(), static_cast<size_t>(keys));
}

// A crash while an entry was appended, or before its flush: the tail is ignored,
// the entries before it stand, and the next change cuts it off.
TEST_F(RedoLogTest, ATornTailIsIgnoredAndCutOffByTheNextChange) {
  Crashed files = KilledAfter({"ALPHA", "BRAVO"});
  for (size_t cut : {size_t{1}, size_t{600}}) {
    SCOPED_TRACE("the last entry short by " + std::to_string(cut) + " bytes");
    std::string torn = files.log;
    size_t end = EntriesEnd(torn);
    std::fill(torn.begin() + static_cast<long>(end - cut), torn.begin() + static_cast<long>(end),
              '\0');
    PutBack(files, torn);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ALPHA"}));
    EXPECT_EQ(kit::KitNotice(), "");
  }
  ASSERT_EQ(Send("I\\1\\CHARLIE").status, kit::kOk);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"ALPHA", "CHARLIE"}));
}

// Logs that a clerk planted or damaged: never applied, not even in part; the index is
// used as the files hold it, and the log is set aside and said once, or, where it
// cannot be read as a file at all, refused by name.
TEST_F(RedoLogTest, APlantedOrDamagedLogIsNeverApplied) {
  Crashed files = KilledAfter({"ALPHA"});
  std::string garbage(3000, '\x5a');
  std::string bad_header = files.log;
  bad_header[9] ^= 1;
  std::string bad_entry = files.log;
  bad_entry[kit::kRedoEntriesStart + 40] ^= 1;
  struct Case {
    const char* what;
    std::string log;
    bool set_aside;
  };
  const Case cases[] = {
      {"garbage", garbage, true},
      {"a header changed", bad_header, true},
      {"an entry changed", bad_entry, false},
      {"an odd size", files.log.substr(0, kit::kRedoEntriesStart + 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("TEST.RDO.set-aside");
    PutBack(files, c.log);
    EXPECT_EQ(Keys(), std::vector<std::string>{});
    ASSERT_EQ(Send("I\\1\\BRAVO").status, kit::kOk) << kit::KitFault();
    EXPECT_EQ(std::filesystem::exists("TEST.RDO.set-aside"), c.set_aside);
    if (c.set_aside) {
      EXPECT_NE(kit::KitNotice().find("TEST.RDO is damaged"), std::string::npos);
      EXPECT_EQ(BytesOf("TEST.RDO.set-aside"), c.log) << "kept as it was";
    }
    EXPECT_EQ(Keys(), (std::vector<std::string>{"BRAVO"}));
  }
  // Longer than any log: set aside without being read.
  PutBack(files, files.log);
  std::filesystem::resize_file("TEST.RDO", kit::kMostLogBytes + 1);
  std::filesystem::remove("TEST.RDO.set-aside");
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  ASSERT_EQ(Send("I\\1\\BRAVO").status, kit::kOk) << kit::KitFault();
  EXPECT_TRUE(std::filesystem::exists("TEST.RDO.set-aside"));
}

TEST_F(RedoLogTest, ALinkAtTheLogIsRefusedByNameAndItsTargetUntouched) {
  kit::ResetKit();
  WriteBytes("elsewhere", "not a log");
  std::filesystem::remove("TEST.RDO");
  std::filesystem::create_symlink("elsewhere", "TEST.RDO");
  Reply opened = Send("O\\TEST.IDX\\1");
  EXPECT_NE(opened.status, kit::kOk);
  EXPECT_NE(kit::KitFault().find("TEST.RDO"), std::string::npos) << kit::KitFault();
  EXPECT_EQ(BytesOf("elsewhere"), "not a log");
  EXPECT_TRUE(std::filesystem::is_symlink("TEST.RDO"));
}

}  // namespace
}  // namespace indexkit_test

// Damaged index and map files: every command that meets the damage fails with the
// read-error status and writes nothing, and the check reports the fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/crash_files.h"

namespace indexkit_test {
namespace {

int Little16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

void PutLittle16(std::string& bytes, size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

size_t NodeAt(int number) {
  return static_cast<size_t>(number - 1) * 1024;
}

struct Files {
  std::string index;
  std::string map;
  int root() const { return Little16(map, 9); }
  int nodes() const { return Little16(map, 16); }
  int first_free() const { return Little16(map, 18); }
  int child(int node, int i) const {  // 120-byte keys: entries of 127 bytes
    return Little16(index, i == 0 ? NodeAt(node) + 3 : NodeAt(node) + 5 + i * 127 - 2);
  }
};

struct Damage {
  const char* what;
  std::function<void(Files&)> apply;
  const char* command;  // meets the damage
};

// A three-level index of 120-byte keys (H = 4) with some freed nodes and records.
class DamageTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    OpenNew(120);
    ASSERT_EQ(Send("Y\\2").status, kit::kOk);
    for (int i = 1; i <= 80; ++i) ASSERT_EQ(Send("I\\1\\" + Key(i)).status, kit::kOk);
    for (int i = 20; i < 50; ++i)
      ASSERT_EQ(Send("D\\" + std::to_string(i) + "\\Y\\1\\" + Key(i)).status, kit::kOk);
    pristine_ = Current();
    data::indexkit::CheckReport report;
    data::indexkit::CheckIndex("TEST.IDX", &report);
    ASSERT_TRUE(report.ok());
    ASSERT_GE(report.depth, 3);
    ASSERT_GT(report.free_nodes, 1);
  }

  static std::string Key(int i) { return "key" + std::to_string(1000 + i); }
  Files Current() const { return {store_.Read("TEST.IDX"), store_.Read("TEST.MAP")}; }
  void Store(const Files& files) const {
    store_.Write("TEST.IDX", files.index);
    store_.Write("TEST.MAP", files.map);
  }

  // Sends the command and expects the read error with nothing written.
  void ExpectReadErrorWithoutWrites(const std::string& command) {
    Files before = Current();
    EXPECT_EQ(Send(command).status, kit::kReadError) << command;
    EXPECT_FALSE(data::indexkit::KitFault().empty());
    Files after = Current();
    EXPECT_TRUE(after.index == before.index && after.map == before.map) << command << " wrote";
  }

  Files pristine_;
};

TEST_F(DamageTest, DamagedTreeOrHeaderGivesReadErrorAndNoWrites) {
  const std::vector<Damage> damages = {
      {"root holds more than 2 x H entries", [](Files& f) { f.index[NodeAt(f.root())] = 9; },
       "G\\1\\1\\key"},
      {"root holds no entries", [](Files& f) { f.index[NodeAt(f.root())] = 0; }, "G\\1\\1\\key"},
      {"root carries another number",
       [](Files& f) { PutLittle16(f.index, NodeAt(f.root()) + 1, f.root() + 1); }, "F\\1\\1"},
      {"child outside the file",
       [](Files& f) { PutLittle16(f.index, NodeAt(f.root()) + 3, f.nodes() + 1); }, "F\\1\\1"},
      {"child is the node itself",
       [](Files& f) { PutLittle16(f.index, NodeAt(f.root()) + 3, f.root()); }, "F\\1\\1"},
      {"child leads back up the tree",
       [](Files& f) { PutLittle16(f.index, NodeAt(f.child(f.root(), 0)) + 3, f.root()); },
       "I\\1\\a"},
      {"entries out of order across nodes",
       [](Files& f) { f.index[NodeAt(f.root()) + 5 + 1] = '\x01'; }, "F\\1\\1"},
      {"entry with a key number beyond the end marker",
       [](Files& f) { f.index[NodeAt(f.root()) + 5] = 7; }, "L\\1\\1"},
      {"root outside the nodes", [](Files& f) { PutLittle16(f.map, 9, f.nodes() + 1); },
       "G\\1\\1\\key"},
      {"wrong H", [](Files& f) { f.map[11] = 5; }, "N\\1"},
      {"more freed records than records", [](Files& f) { f.map[5] = 100; }, "D\\1\\Y\\1\\key1001"},
      {"map file shorter than its header", [](Files& f) { f.map.resize(12); }, "G\\1\\1\\k"},
      {"index file cut short", [](Files& f) { f.index.resize(f.index.size() / 2); },
       "D\\80\\Y\\1\\key1080"},
      {"freed record list cut short", [](Files& f) { f.map.resize(130); }, "I\\1\\new"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Files files = pristine_;
    damage.apply(files);
    Store(files);
    // The check finds it, the command meets it, and both write nothing.
    EXPECT_FALSE(data::indexkit::CheckIndex("TEST.IDX").ok());
    ExpectReadErrorWithoutWrites(damage.command);
    Store(pristine_);
  }
}

TEST_F(DamageTest, ScanOfATruncatedIndexEndsInReadError) {
  Files files = pristine_;
  files.index.resize(NodeAt(files.nodes()));
  Store(files);
  Reply reply = Send("F\\1\\1");
  while (reply.status == kit::kOk) reply = Send("N\\1");
  EXPECT_EQ(reply.status, kit::kReadError);
  // Reopening refuses the short file at once.
  ASSERT_EQ(Send("K\\1").status, kit::kOk);
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kReadError);
}

// An outside tool that ignores the lock empties the index file while a command
// reads its nodes from the mapping, before the first, second or third node of the
// path down the tree, or the map file before its header is read: the command fails
// with the read error (the process lives on), and once the file is back the next
// command finds everything.
TEST_F(DamageTest, IndexCutShortDuringACommandGivesReadErrorNotACrash) {
  struct Cut {
    const char* file;
    const char* other;
    int reads;
  };
  const std::vector<Cut> cuts = {{"TEST.IDX", "TEST.MAP", 0},
                                 {"TEST.IDX", "TEST.MAP", 1},
                                 {"TEST.IDX", "TEST.MAP", 2},
                                 {"TEST.MAP", "TEST.IDX", 0}};
  for (const char* command : {"G\\1\\1\\key1060", "I\\1\\key1100", "D\\70\\Y\\1\\key1070"}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(command) + " " + cut.file + " cut after " +
                   std::to_string(cut.reads) + " reads");
      testing_support::EmptyFileBeforeMappedRead(cut.file, cut.reads);
      EXPECT_EQ(Send(command).status, kit::kReadError);
      EXPECT_NE(data::indexkit::KitFault().find("cut short while it was read"), std::string::npos)
          << data::indexkit::KitFault();
      EXPECT_EQ(store_.Read(cut.file), "") << "the file was emptied during the command";
      const std::string& other =
          std::string(cut.other) == "TEST.MAP" ? pristine_.map : pristine_.index;
      EXPECT_EQ(store_.Read(cut.other), other) << "nothing written";
      Store(pristine_);
      EXPECT_EQ(Send("G\\1\\1\\key1060"), (Reply{0, 60, "key1060"}));
    }
  }
}

// Inserts new records until one needs a node from the free chain.
TEST_F(DamageTest, FreeChainThatLoopsOrReachesANodeInUseStopsTheInsert) {
  const std::vector<Damage> damages = {
      {"free node links to itself",
       [](Files& f) { PutLittle16(f.index, NodeAt(f.first_free()), f.first_free()); }, ""},
      {"free chain reaches the root", [](Files& f) { PutLittle16(f.map, 18, f.root()); }, ""},
      {"two free nodes link to each other",
       [](Files& f) {
         int first = f.first_free();
         int second = Little16(f.index, NodeAt(first));
         PutLittle16(f.index, NodeAt(second), first);
       },
       ""},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Files files = pristine_;
    damage.apply(files);
    Store(files);
    EXPECT_FALSE(data::indexkit::CheckIndex("TEST.IDX").ok());
    int status = kit::kOk;
    for (int i = 0; i < 200 && status == kit::kOk; ++i) {
      Files before = Current();
      status = Send("I\\1\\new" + std::to_string(1000 + i)).status;
      if (status != kit::kOk) {
        Files after = Current();
        EXPECT_TRUE(after.index == before.index && after.map == before.map);
      }
    }
    EXPECT_EQ(status, kit::kReadError);
    Store(pristine_);
  }
}

}  // namespace
}  // namespace indexkit_test

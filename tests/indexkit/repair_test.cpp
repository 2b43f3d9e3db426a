// Rebuilding damaged indexes: the damage a command cut short left before there was
// a journal, the kinds of damage stores met, and the old files kept beside the new.
#include "data/indexkit/repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/journal_file.h"

namespace indexkit_test {
namespace {

using EntrySet = std::set<std::tuple<int, std::string, uint32_t>>;

struct Files {
  std::string index;
  std::string map;
};

// One change a command made to the files: bytes at an offset of one of them.
struct Change {
  bool map;
  size_t offset;
  std::string bytes;
};

// The changes from before to after in the order the kit wrote them before it had a
// journal: new nodes, freed record numbers, changed nodes, the header last.
std::vector<Change> ChangesBetween(const Files& before, const Files& after) {
  std::vector<Change> added;
  std::vector<Change> changed;
  for (size_t at = 0; at < after.index.size(); at += 1024) {
    std::string node = after.index.substr(at, 1024);
    if (at >= before.index.size()) {
      added.push_back({false, at, node});
    } else if (node != before.index.substr(at, 1024)) {
      changed.push_back({false, at, node});
    }
  }
  std::vector<Change> changes = added;
  for (size_t at = 128; at < after.map.size(); at += 4) {
    if (at + 4 > before.map.size() || after.map.substr(at, 4) != before.map.substr(at, 4)) {
      changes.push_back({true, at, after.map.substr(at, 4)});
    }
  }
  changes.insert(changes.end(), changed.begin(), changed.end());
  if (after.map.substr(0, 20) != before.map.substr(0, 20)) {
    changes.push_back({true, 0, after.map.substr(0, 20)});
  }
  return changes;
}

Files WithChanges(Files files, const std::vector<Change>& changes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::string& bytes = changes[i].map ? files.map : files.index;
    if (bytes.size() < changes[i].offset + changes[i].bytes.size()) {
      bytes.resize(changes[i].offset + changes[i].bytes.size(), '\0');
    }
    bytes.replace(changes[i].offset, changes[i].bytes.size(), changes[i].bytes);
  }
  return files;
}

std::string Key(int i) {
  return "key" + std::to_string(100000 + i);
}

class RepairTest : public KitTest {
 protected:
  Files Current() const { return {store_.Read("TEST.IDX"), store_.Read("TEST.MAP")}; }
  void Store(const Files& files) const {
    store_.Write("TEST.IDX", files.index);
    store_.Write("TEST.MAP", files.map);
  }
  EntrySet Entries() const {
    std::vector<kit::DumpEntry> entries;
    platform::Status listing = kit::DumpIndex("TEST.IDX", &entries);
    EXPECT_TRUE(listing.ok()) << listing.message();
    EntrySet set;
    for (const kit::DumpEntry& entry : entries)
      set.insert({entry.key_number, entry.key, entry.record});
    return set;
  }

  // Rebuilds the files in memory and stores the result, which must pass the check.
  kit::RepairReport Rebuild(const Files& damaged) {
    kit::RepairReport report;
    Files rebuilt;
    platform::Status status =
        kit::RebuildIndexBytes(damaged.index, damaged.map, &rebuilt.index, &rebuilt.map, &report);
    EXPECT_TRUE(status.ok()) << status.message();
    Store(rebuilt);
    kit::CheckReport check;
    kit::CheckIndex("TEST.IDX", &check);
    EXPECT_TRUE(check.ok()) << check.faults.front();
    EXPECT_EQ(check.records, report.records);
    return report;
  }

  // A two-key index of 120-byte keys (H = 4) with records 1 to `records` holding
  // Key(record - 1) under both key numbers, and every seventh deleted again.
  void Fill(int records) {
    OpenNew(120, 2);
    for (int i = 0; i < records; ++i) {
      ASSERT_EQ(Send("I\\1\\" + Key(i) + "\\" + Key(i)).status, kit::kOk);
    }
    for (int i = 0; i < records; i += 7) {
      ASSERT_EQ(Send("D\\" + std::to_string(i + 1) + "\\Y\\1\\" + Key(i) + "\\" + Key(i)).status,
                kit::kOk);
    }
  }
};

TEST_F(RepairTest, CommandCutShortWithoutJournalLosesNothingElse) {
  Fill(200);
  struct Cut {
    const char* what;
    std::string command;
    uint32_t record;  // the one record it changes
  };
  const std::vector<Cut> cuts = {
      {"insert reusing a freed number", "I\\1\\new\\new", 197},
      {"delete", "D\\100\\Y\\1\\" + Key(99) + "\\" + Key(99), 100},
      {"replace", "R\\1\\51\\1\\" + Key(50) + "\\moved", 51},
  };
  Files start = Current();
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    Store(start);
    EntrySet before_entries = Entries();
    ASSERT_EQ(Send(cut.command), (Reply{kit::kOk, static_cast<int>(cut.record), ""}));
    Files after = Current();
    EntrySet after_entries = Entries();
    std::vector<Change> changes = ChangesBetween(start, after);
    ASSERT_GE(changes.size(), 2u);
    for (size_t count = 0; count <= changes.size(); ++count) {
      SCOPED_TRACE("after " + std::to_string(count) + " of " + std::to_string(changes.size()));
      kit::RepairReport report = Rebuild(WithChanges(start, changes, count));
      // Every other record is there whole or named lost (a key moving between nodes
      // can be on the disk nowhere), and nothing is there that was in neither state.
      EntrySet rebuilt = Entries();
      std::set<uint32_t> lost(report.lost_records.begin(), report.lost_records.end());
      for (const auto& entry : before_entries) {
        uint32_t record = std::get<2>(entry);
        if (record != cut.record && !lost.count(record)) {
          EXPECT_TRUE(rebuilt.count(entry));
        }
      }
      for (uint32_t record : lost) {
        EXPECT_TRUE(record == cut.record ||
                    std::any_of(before_entries.begin(), before_entries.end(),
                                [&](const auto& entry) { return std::get<2>(entry) == record; }));
      }
      for (const auto& entry : rebuilt) {
        EXPECT_TRUE(before_entries.count(entry) || after_entries.count(entry));
      }
    }
  }
}

TEST_F(RepairTest, SplitsAndMergesCutShortWithoutJournal) {
  OpenNew(120, 1);
  // Ascending inserts until one splits a leaf and its parent, then deletes until
  // one merges two levels: each cut short after every prefix of its writes.
  auto nodes = [](const Files& files) { return files.index.size() / 1024; };
  for (int i = 0;; ++i) {
    Files before = Current();
    EntrySet before_entries = Entries();
    ASSERT_EQ(Send("I\\1\\" + Key(i)).status, kit::kOk);
    Files after = Current();
    kit::CheckReport check;
    kit::CheckIndex("TEST.IDX", &check);
    if (nodes(after) < nodes(before) + 2 || check.depth < 3) continue;
    EntrySet after_entries = Entries();
    std::vector<Change> changes = ChangesBetween(before, after);
    ASSERT_GE(changes.size(), 4u);  // two new nodes, the split leaf, the header
    for (size_t count = 0; count <= changes.size(); ++count) {
      kit::RepairReport report = Rebuild(WithChanges(before, changes, count));
      EXPECT_TRUE(report.lost_records.empty());
      EntrySet rebuilt = Entries();
      EXPECT_TRUE(rebuilt == before_entries || rebuilt == after_entries) << count;
    }
    Store(after);
    break;
  }
  for (int record = 1;; ++record) {
    Files before = Current();
    EntrySet before_entries = Entries();
    kit::CheckReport report_before;
    kit::CheckIndex("TEST.IDX", &report_before);
    ASSERT_EQ(Send("D\\" + std::to_string(record) + "\\Y\\1\\" + Key(record - 1)).status, kit::kOk);
    kit::CheckReport report_after;
    kit::CheckIndex("TEST.IDX", &report_after);
    if (report_after.free_nodes < report_before.free_nodes + 2) continue;
    Files after = Current();
    EntrySet after_entries = Entries();
    std::vector<Change> changes = ChangesBetween(before, after);
    ASSERT_GE(changes.size(), 4u);  // two freed nodes, the merged one, the header
    for (size_t count = 0; count <= changes.size(); ++count) {
      Rebuild(WithChanges(before, changes, count));
      EntrySet rebuilt = Entries();
      EXPECT_TRUE(rebuilt == before_entries || rebuilt == after_entries) << count;
    }
    break;
  }
}

TEST_F(RepairTest, DamageStoresMetIsRebuiltAndReported) {
  Fill(60);
  Files sound = Current();
  EntrySet entries = Entries();
  auto put16 = [](std::string& bytes, size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
  };
  struct Damage {
    const char* what;
    std::function<void(Files&)> apply;
    std::function<void(const kit::RepairReport&)> expect;
  };
  const std::vector<Damage> damages = {
      {"a record number freed but still in use",
       [](Files& f) { f.map[128] = 2; },  // record 2 is in use
       [](const kit::RepairReport& r) { EXPECT_EQ(r.freed_records, 9u); }},
      {"record numbers neither in use nor freed", [](Files& f) { f.map[5] = 3; },
       [](const kit::RepairReport& r) { EXPECT_EQ(r.freed_records, 9u); }},
      {"a free-node chain into a node in use",
       [&](Files& f) { put16(f.map, 18, static_cast<uint8_t>(f.map[9])); },
       [](const kit::RepairReport& r) { EXPECT_TRUE(r.lost_records.empty()); }},
      {"a node count beyond the file", [&](Files& f) { put16(f.map, 16, 900); },
       [](const kit::RepairReport& r) { EXPECT_TRUE(r.lost_records.empty()); }},
      {"a root that is no node", [&](Files& f) { put16(f.map, 9, 900); },
       [](const kit::RepairReport& r) {
         EXPECT_EQ(r.unreadable_nodes, 1u);
         EXPECT_TRUE(r.lost_records.empty());  // every node is found outside the tree
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    Files damaged = sound;
    damage.apply(damaged);
    Store(damaged);
    ASSERT_FALSE(kit::CheckIndex("TEST.IDX").ok());
    kit::RepairReport report = Rebuild(damaged);
    damage.expect(report);
    EXPECT_EQ(report.records, 51u);
    EXPECT_EQ(Entries(), entries);
  }

  // A leaf of key number 1 overwritten: its records keep only key 2 and are lost,
  // named one by one.
  Files damaged = sound;
  kit::CheckReport check;
  kit::CheckIndex("TEST.IDX", &check);
  ASSERT_GE(check.depth, 2);
  size_t leaf = 0;  // the first node holding key number 1 entries and no children
  for (size_t at = 0; at < damaged.index.size(); at += 1024) {
    if (damaged.index[at] != 0 && damaged.index[at + 3] == 0 && damaged.index[at + 4] == 0 &&
        damaged.index[at + 5] == 1) {
      leaf = at;
      break;
    }
  }
  int held = damaged.index[leaf];
  damaged.index.replace(leaf, 1024, std::string(1024, '\x5A'));
  kit::RepairReport report = Rebuild(damaged);
  EXPECT_EQ(report.unreadable_nodes, 1u);
  EXPECT_EQ(report.lost_records.size(), static_cast<size_t>(held));
  EXPECT_EQ(report.records, 51u - held);
}

TEST_F(RepairTest, RepairKeepsTheOldFilesAndNeverOverwritesThem) {
  Fill(30);
  ASSERT_EQ(Send("K\\1").status, kit::kOk);
  Files sound = Current();
  Files damaged = sound;
  damaged.map[128] = 2;  // record 2 freed but in use
  Store(damaged);
  kit::RepairReport report;
  platform::Status status = kit::RepairIndex("C:TEST.IDX", &report);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(report.kept_as,
            (std::vector<std::string>{"TEST.IDX.before-repair", "TEST.MAP.before-repair"}));
  EXPECT_EQ(store_.Read("TEST.IDX.before-repair"), damaged.index);
  EXPECT_EQ(store_.Read("TEST.MAP.before-repair"), damaged.map);
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
  EXPECT_FALSE(testing_support::LiveJournalAt("TEST.JNL"));

  Files repaired = Current();
  store_.Write("TEST.IDX.before-repair-2", "taken");
  ASSERT_TRUE(kit::RepairIndex("C:TEST.IDX", &report).ok());
  EXPECT_EQ(report.kept_as,
            (std::vector<std::string>{"TEST.IDX.before-repair-3", "TEST.MAP.before-repair-2"}));
  EXPECT_EQ(store_.Read("TEST.IDX.before-repair"), damaged.index);
  EXPECT_EQ(store_.Read("TEST.IDX.before-repair-2"), "taken");
  EXPECT_EQ(store_.Read("TEST.IDX.before-repair-3"), repaired.index);
  // A sound index comes out as it went in.
  EXPECT_EQ(Current().index, repaired.index);
  EXPECT_EQ(Current().map, repaired.map);
}

// A map file whose shape bytes are damaged: nothing is changed until the
// administrator gives the shape, which then rebuilds every entry. A key length
// changed into another possible one is caught by H and by the nodes.
TEST_F(RepairTest, MapFileThatNoLongerSaysTheShapeWaitsForTheShapeGiven) {
  Fill(10);
  ASSERT_EQ(Send("K\\1").status, kit::kOk);
  EntrySet entries = Entries();
  Files sound = Current();
  struct Damage {
    const char* what;
    int at;
    uint8_t value;
  };
  for (const Damage& damage : {Damage{"key length -1", 0, 0}, Damage{"key length 56", 0, 57},
                               Damage{"no keys", 12, 0}, Damage{"key type X", 14, 'X'}}) {
    SCOPED_TRACE(damage.what);
    Files damaged = sound;
    damaged.map[static_cast<size_t>(damage.at)] = static_cast<char>(damage.value);
    Store(damaged);
    kit::RepairReport report;
    platform::Status status = kit::RepairIndex("C:TEST.IDX", &report);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), platform::Status::Kind::kDamaged) << "the shape must be given";
    EXPECT_NE(status.message().find("nothing was changed"), std::string::npos);
    EXPECT_EQ(Current().index, damaged.index);
    EXPECT_EQ(Current().map, damaged.map);
    EXPECT_FALSE(store_.Exists("TEST.IDX.before-repair"));

    kit::IndexShape wrong{30, 2, 'A'};
    EXPECT_FALSE(kit::RepairIndex("C:TEST.IDX", &report, wrong).ok());
    EXPECT_NE(status.message().find("nothing was changed"), std::string::npos);
    EXPECT_EQ(Current().map, damaged.map);

    status = kit::RepairIndex("C:TEST.IDX", &report, kit::IndexShape{120, 2, 'A'});
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(Entries(), entries);
    EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
    for (const char* kept : {"TEST.IDX.before-repair", "TEST.MAP.before-repair"}) {
      std::remove(kept);
    }
  }
  // Only H changed: the nodes say the key length is right.
  Files damaged = sound;
  damaged.map[11] = 9;
  Store(damaged);
  kit::RepairReport report;
  ASSERT_TRUE(kit::RepairIndex("C:TEST.IDX", &report).ok());
  EXPECT_EQ(Entries(), entries);
}

}  // namespace
}  // namespace indexkit_test

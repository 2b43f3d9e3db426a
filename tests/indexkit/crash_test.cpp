// Commands cut short at each of their changes to the files, as a crash or a power
// loss cuts them: the file layer drops every change after the first n (for every n
// the command makes), with or without half of the next write put down. The next
// open must leave the index passing the check and holding exactly what it held
// before the command or exactly what it holds after it; and so must a second open
// when the first one is cut short in turn while it rolls back. Each command is cut
// short both where no journal file lies beside the index yet (the journal is made)
// and where a longer, spent one does (the journal is written over it).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"

namespace indexkit_test {
namespace {

struct Files {
  std::string index;
  std::string map;
  bool operator==(const Files&) const = default;
};

// A command and how to tell that it does what the case is about, from the check
// reports before and after it.
struct Case {
  const char* what;
  int key_count;
  std::function<std::string(int)> commands;  // the i-th command of the run up to it
  std::function<bool(const kit::CheckReport&, const kit::CheckReport&, const Reply&)> wanted;
};

std::string Key(int i) {
  return "key" + std::to_string(100000 + i);
}

bool LiveJournal() {
  return testing_support::LiveJournalAt("TEST.JNL");
}

// What a journal file beside the index holds before the command.
enum class Before { kNoFile, kLongerSpent };

// A spent journal far longer than any of these commands writes, its bytes past the
// mark nothing a journal would hold.
std::string LongerSpentJournal() {
  std::string bytes = testing_support::SpentJournalStart();
  uint32_t state = 12345;
  while (bytes.size() < 64 * 1024) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 16));
  }
  return bytes;
}

// 120-byte keys: H = 4, so that a few hundred records make a tree of four levels.
class CrashTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    OpenNew(120, 2);
    ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  }
  void TearDown() override {
    testing_support::StopDroppingChanges();
    KitTest::TearDown();
  }

  Files Current() const { return {store_.Read("TEST.IDX"), store_.Read("TEST.MAP")}; }
  void Store(const Files& files) const {
    store_.Write("TEST.IDX", files.index);
    store_.Write("TEST.MAP", files.map);
  }
  void Reopen() {
    kit::ResetKit();
    ASSERT_EQ(Send("Y\\2").status, kit::kOk);
    ASSERT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk) << kit::KitFault();
  }

  // Runs the case's commands until one does what the case wants; that one is left
  // unsent, the index as it was before it.
  std::string RunUpTo(const Case& c) {
    for (int i = 0; i < 5000; ++i) {
      std::string command = c.commands(i);
      Files before = Current();
      kit::CheckReport report_before;
      kit::CheckIndex("TEST.IDX", &report_before);
      Reply reply = Send(command);
      EXPECT_EQ(reply.status, kit::kOk) << command << ": " << kit::KitFault();
      kit::CheckReport report_after;
      kit::CheckIndex("TEST.IDX", &report_after);
      if (c.wanted(report_before, report_after, reply)) {
        Store(before);
        Reopen();
        return command;
      }
    }
    ADD_FAILURE() << "no command did it";
    return "";
  }

  // Recovers with the next open, cut short after `allowed` changes when given.
  void Recover(int allowed = -1) {
    kit::ResetKit();
    if (allowed >= 0) testing_support::DropChangesAfter(allowed, false);
    Send("Y\\2");
    Send("O\\C:TEST.IDX\\1");
    testing_support::StopDroppingChanges();
  }

  void ExpectBeforeOrAfter(const Files& before, const Files& after, const std::string& where) {
    Recover();
    Files now = Current();
    EXPECT_TRUE(now == before || now == after) << where;
    EXPECT_FALSE(LiveJournal()) << where;
    kit::CheckReport report;
    kit::CheckIndex("TEST.IDX", &report);
    EXPECT_TRUE(report.ok()) << where << ": " << report.faults.front();
  }

  void Prepare(const Files& files, Before journal) {
    Store(files);
    if (journal == Before::kNoFile) {
      std::remove("TEST.JNL");
    } else {
      store_.Write("TEST.JNL", LongerSpentJournal());
    }
    Reopen();
  }

  void CutShortEverywhere(const std::string& command, Before journal) {
    Files before = Current();
    Prepare(before, journal);
    testing_support::DropChangesAfter(INT_MAX, false);
    Reply done = Send(command);
    int changes = testing_support::ChangesSeen();
    testing_support::StopDroppingChanges();
    ASSERT_EQ(done.status, kit::kOk);
    Files after = Current();
    ASSERT_FALSE(after == before);
    // The journal is written (made first where there is none) before the changes
    // themselves, and marked spent after them.
    ASSERT_GE(changes, 4);

    for (bool torn : {false, true}) {
      for (int allowed = 0; allowed < changes; ++allowed) {
        std::string where = command.substr(0, 12) + "... " +
                            (journal == Before::kNoFile ? "no journal file" : "over a spent one") +
                            ", cut after " + std::to_string(allowed) + " of " +
                            std::to_string(changes) + (torn ? ", torn" : "");
        Prepare(before, journal);
        testing_support::DropChangesAfter(allowed, torn);
        Send(command);
        testing_support::StopDroppingChanges();
        if (allowed == changes - 1) {
          // Only the spent mark is lost: the command ended, and its change stays.
          Recover();
          EXPECT_TRUE(Current() == after) << where << ": a command that ended was undone";
          EXPECT_FALSE(LiveJournal()) << where;
          continue;
        }
        if (!LiveJournal()) {
          ExpectBeforeOrAfter(before, after, where);
          continue;
        }
        // The rollback cut short in turn, at each of its own changes.
        Files crashed = Current();
        std::string journal = store_.Read("TEST.JNL");
        auto restore = [&] {
          Store(crashed);
          store_.Write("TEST.JNL", journal);
        };
        restore();
        testing_support::DropChangesAfter(INT_MAX, false);
        Recover();
        int rollback_changes = testing_support::ChangesSeen();
        testing_support::StopDroppingChanges();
        for (int recovered = 0; recovered < rollback_changes; ++recovered) {
          restore();
          Recover(recovered);
          ExpectBeforeOrAfter(before, after,
                              where + ", rollback cut after " + std::to_string(recovered));
        }
        restore();
        ExpectBeforeOrAfter(before, after, where);
      }
    }
    Store(before);  // as the next run of the command needs it
  }
};

bool NodesAdded(const kit::CheckReport& before, const kit::CheckReport& after, int nodes) {
  return after.tree_nodes + after.free_nodes >= before.tree_nodes + before.free_nodes + nodes &&
         before.free_nodes == 0;
}

TEST_F(CrashTest, CutShortAnywhereGivesTheIndexBeforeOrAfterTheCommand) {
  const std::vector<Case> cases = {
      {"insert that splits a leaf, its parent and the root above", 2,
       [](int i) { return "I\\1\\" + Key(i) + "\\" + Key(i); },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply&) {
         return before.depth == 3 && after.depth == 4 && NodesAdded(before, after, 3);
       }},
      {"insert that splits a leaf and its parent below the root", 2,
       [](int i) { return "I\\1\\" + Key(i) + "\\" + Key(i); },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply&) {
         return before.depth == 4 && after.depth == 4 && NodesAdded(before, after, 2);
       }},
      {"delete that merges a leaf and its parent", 2,
       [](int i) {
         if (i < 300) return "I\\1\\" + Key(i) + "\\" + Key(i);
         int record = 300 - (i - 300) * 7 % 300;  // every record once, scattered
         return "D\\" + std::to_string(record) + "\\Y\\1\\" + Key(record - 1) + "\\" +
                Key(record - 1);
       },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply&) {
         return after.records < before.records && after.free_nodes >= before.free_nodes + 2 &&
                after.depth == before.depth;
       }},
      {"delete that merges up to the root, which gives way", 2,
       [](int i) {
         if (i < 120) return "I\\1\\" + Key(i) + "\\" + Key(i);
         int record = 120 - (i - 120);
         return "D\\" + std::to_string(record) + "\\Y\\1\\" + Key(record - 1) + "\\" +
                Key(record - 1);
       },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply&) {
         return after.records < before.records && after.depth < before.depth &&
                after.free_nodes >= before.free_nodes + 2;
       }},
      {"delete that frees a record number past the end of the map file", 2,
       [](int i) {
         if (i < 10) return "I\\1\\" + Key(i) + "\\" + Key(i);
         return "D\\" + std::to_string(i - 9) + "\\Y\\1\\" + Key(i - 10) + "\\" + Key(i - 10);
       },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply&) {
         return after.freed_records == 1 && before.freed_records == 0;
       }},
      {"insert that takes a freed record number again", 2,
       [](int i) {
         if (i < 10) return "I\\1\\" + Key(i) + "\\" + Key(i);
         if (i < 13)
           return "D\\" + std::to_string(i - 9) + "\\Y\\1\\" + Key(i - 10) + "\\" + Key(i - 10);
         return "I\\1\\new" + std::to_string(i) + "\\" + Key(i);
       },
       [](const kit::CheckReport& before, const kit::CheckReport& after, const Reply& reply) {
         return after.freed_records + 1 == before.freed_records && reply.record == 3;
       }},
      {"replace that moves a key to another leaf", 2,
       [](int i) {
         if (i < 60) return "I\\1\\" + Key(i) + "\\" + Key(i);
         return "R\\2\\5\\1\\" + Key(4) + "\\zzz";
       },
       [](const kit::CheckReport& before, const kit::CheckReport&, const Reply&) {
         return before.records == 60;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ResetKit();
    ASSERT_TRUE(kit::CreateIndex("C:TEST.IDX", 120, c.key_count, 'A').ok());
    Reopen();
    std::string command = RunUpTo(c);
    ASSERT_FALSE(command.empty());
    for (Before journal : {Before::kNoFile, Before::kLongerSpent}) {
      CutShortEverywhere(command, journal);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace indexkit_test

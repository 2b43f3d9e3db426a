// The rollback journal beside an index: its bytes, what a damaged one is taken
// for, who rolls a journal back, and what writes none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/repair.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"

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

uint64_t Rotl(uint64_t value, int by) {
  return (value << by) | (value >> (64 - by));
}

// The journal's checksum as its layout states it, word by word.
uint64_t JournalChecksumAsStated(const std::string& bytes) {
  const uint64_t k1 = 0x9E3779B185EBCA87ULL, k2 = 0xC2B2AE3D27D4EB4FULL;
  const uint64_t k3 = 0x165667B19E3779F9ULL, k4 = 0x85EBCA77C2B2AE63ULL;
  auto mix = [&](uint64_t a, uint64_t w) { return Rotl(a + w * k2, 31) * k1; };
  auto word = [&](size_t at) {
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i)
      w |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return w;
  };
  size_t n = bytes.size();
  size_t at = 0;
  uint64_t h = k3;
  if (n >= 32) {
    uint64_t v[4] = {k1 + k2, k2, 0, 0 - k1};
    for (; at + 32 <= n; at += 32) {
      for (size_t j = 0; j < 4; ++j) v[j] = mix(v[j], word(at + 8 * j));
    }
    h = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
    for (uint64_t lane : v) h = (h ^ mix(0, lane)) * k1 + k4;
  }
  h += n;
  for (; at + 8 <= n; at += 8) h = Rotl(h ^ mix(0, word(at)), 27) * k1 + k4;
  for (; at < n; ++at) h = Rotl(h ^ (static_cast<uint8_t>(bytes[at]) * k3), 11) * k1;
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  h *= k3;
  h ^= h >> 32;
  return h;
}

uint64_t Little64At(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i)
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// The same journal in the form an earlier version of the kit wrote.
std::string AsFormerForm(const std::string& journal) {
  size_t length = static_cast<size_t>(Little64At(journal, 8));
  std::string former = "ZEBJNL02" + journal.substr(16, length - 24);
  return former + Little(Fnv1a(former), 8);
}

bool LiveJournal() {
  return testing_support::LiveJournalAt("TEST.JNL");
}

class JournalTest : public KitTest {
 protected:
  void TearDown() override {
    testing_support::StopDroppingChanges();
    KitTest::TearDown();
  }
  std::string Index() const { return store_.Read("TEST.IDX"); }
  std::string Map() const { return store_.Read("TEST.MAP"); }

  // Sends the command with the changes after the first `allowed` dropped.
  void SendCutShort(const std::string& command, int allowed) {
    testing_support::DropChangesAfter(allowed, false);
    Send(command);
    testing_support::StopDroppingChanges();
  }
};

TEST_F(JournalTest, JournalHoldsTheBlocksBeforeAndAfterAndTheLengthsByExactBytes) {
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
  std::string journal = store_.Read("TEST.JNL");
  // What the command writes, from the same command sent in full.
  ASSERT_EQ(std::remove("TEST.JNL"), 0);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string fields =
      Little(1024, 8) + Little(128, 8) + Little(1024, 8) + Little(128, 8) + map + Little(2, 4) +
      // node 1 of the index file, as it was and as it is written
      "\x01" + Little(0, 8) + Little(1024, 4) + index + Index() +
      // the header fields of the map file
      "\x02" + Little(0, 8) + Little(20, 4) + map.substr(0, 20) + Map().substr(0, 20);
  std::string expected = "ZEBJNL03" + Little(16 + fields.size() + 8, 8) + fields;
  expected += Little(JournalChecksumAsStated(expected), 8);
  EXPECT_EQ(journal, expected);
  // Once the command is over the file stays, spent: only its first bytes change.
  EXPECT_EQ(store_.Read("TEST.JNL"), "ZEBJNL00" + expected.substr(8));
}

TEST_F(JournalTest, ChecksumIsTheOneTheLayoutStates) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  for (size_t length : {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 300}) {
    std::string part = bytes.substr(0, length);
    EXPECT_EQ(kit::JournalChecksum(part), JournalChecksumAsStated(part)) << length;
  }
  EXPECT_NE(kit::JournalChecksum(std::string(40, '\0')),
            kit::JournalChecksum(std::string(41, '\0')));
}

// What a journal file is taken for: the journal of the current form says how long it
// is, and what lies past that is left from a longer one before it.
TEST_F(JournalTest, JournalFileIsTakenForWhatItsFirstBytesAndItsLengthSay) {
  OpenNew(20);
  SendCutShort("I\\1\\A", 2);
  std::string journal = store_.Read("TEST.JNL");
  kit::Journal decoded;
  ASSERT_EQ(kit::DecodeJournal(journal, &decoded), kit::JournalForm::kWhole);
  std::string older;  // a longer journal of other bytes, spent
  for (size_t i = 0; older.size() < 3 * journal.size(); ++i)
    older.push_back(static_cast<char>(i * 7));
  older.replace(0, 8, "ZEBJNL00");
  auto over = [&](size_t written) { return journal.substr(0, written) + older.substr(written); };
  struct Form {
    const char* what;
    std::string bytes;
    kit::JournalForm form;
  };
  std::string too_long = journal;
  too_long.replace(8, 8, Little(journal.size() + 1, 8));
  const Form forms[] = {
      {"whole", journal, kit::JournalForm::kWhole},
      {"written over a longer spent one", over(journal.size()), kit::JournalForm::kWhole},
      {"a quarter written over it", over(journal.size() / 4), kit::JournalForm::kNotWhole},
      {"half written over it", over(journal.size() / 2), kit::JournalForm::kNotWhole},
      {"all but its last byte over it", over(journal.size() - 1), kit::JournalForm::kNotWhole},
      {"longer than the file", too_long, kit::JournalForm::kNotWhole},
      {"spent", "ZEBJNL00" + journal.substr(8), kit::JournalForm::kSpent},
      {"spent, nothing after the mark", "ZEBJNL00", kit::JournalForm::kSpent},
      {"the former form", AsFormerForm(journal), kit::JournalForm::kWhole},
      {"the former form, a byte short", AsFormerForm(journal).substr(0, journal.size() - 9),
       kit::JournalForm::kNotWhole},
      {"the former form with bytes after it", AsFormerForm(journal) + "x",
       kit::JournalForm::kNotWhole},
  };
  for (const Form& f : forms) {
    kit::Journal read;
    EXPECT_EQ(kit::DecodeJournal(f.bytes, &read), f.form) << f.what;
    if (f.form != kit::JournalForm::kWhole) continue;
    EXPECT_EQ(read.before.index, decoded.before.index) << f.what;
    EXPECT_EQ(read.after.map, decoded.after.map) << f.what;
    ASSERT_EQ(read.blocks.size(), decoded.blocks.size()) << f.what;
    for (size_t i = 0; i < read.blocks.size(); ++i) {
      EXPECT_EQ(read.blocks[i].before, decoded.blocks[i].before) << f.what;
      EXPECT_EQ(read.blocks[i].after, decoded.blocks[i].after) << f.what;
    }
  }
}

// A spent journal still holds every byte of its command's journal after the mark,
// one that fits the files as they stand: no reader may roll it back.
TEST_F(JournalTest, SpentJournalIsNoJournalToAnyReader) {
  OpenNew(20);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string spent = store_.Read("TEST.JNL");
  ASSERT_EQ(spent.substr(0, 8), "ZEBJNL00");
  std::string index = Index();
  std::string map = Map();
  testing_support::DropChangesAfter(INT_MAX, false);
  kit::CheckReport report;
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX", &report).ok());
  EXPECT_TRUE(report.notes.empty());
  std::vector<kit::DumpEntry> entries;
  EXPECT_TRUE(kit::DumpIndex("TEST.IDX", &entries).ok());
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(Send("G\\1\\1\\A"), (Reply{kit::kOk, 1, "A"}));
  EXPECT_EQ(Send("O\\C:TEST.IDX\\2").status, kit::kOk);
  EXPECT_EQ(Send("G\\1\\2\\A"), (Reply{kit::kOk, 1, "A"}));
  EXPECT_EQ(testing_support::ChangesSeen(), 0);
  testing_support::StopDroppingChanges();
  kit::ResetKit();
  kit::LeftJournal left;
  ASSERT_TRUE(kit::RecoverIndex("TEST.IDX", &left).ok());
  EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kNone);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  EXPECT_EQ(store_.Read("TEST.JNL"), spent);
  EXPECT_FALSE(store_.Exists("TEST.JNL.set-aside"));
}

// A station of an earlier version, which wrote the former form, stopped in the
// middle of a command: its journal is rolled back as it always was.
TEST_F(JournalTest, JournalOfTheFormerFormIsRolledBack) {
  OpenNew(20);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string index = Index();
  std::string map = Map();
  SendCutShort("I\\1\\B", 2);  // the journal and the first change
  ASSERT_NE(Index(), index);
  kit::ResetKit();
  store_.Write("TEST.JNL", AsFormerForm(store_.Read("TEST.JNL")));
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk) << kit::KitFault();
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  EXPECT_FALSE(store_.Exists("TEST.JNL"));
  EXPECT_EQ(Send("G\\1\\1\\B"), (Reply{kit::kAfterLast, 1, "A"}));
}

// A journal that fails its own check may be one cut short while it was written
// (nothing changed yet) or one damaged since, over an index its command left half
// done: nothing in it is trusted, and it is set aside and said, never applied and
// never deleted. Only a file that holds nothing but zeros was never a journal.
TEST_F(JournalTest, JournalThatIsNotWholeIsSetAsideAndSaid) {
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
  struct Damage {
    const char* what;
    std::function<void(std::string&)> damage;
    bool kept;  // set aside; else removed
  };
  const Damage damages[] = {
      {"cut short by a byte", [](std::string& j) { j.pop_back(); }, true},
      {"cut short by half", [](std::string& j) { j.resize(j.size() / 2); }, true},
      {"a saved byte changed", [](std::string& j) { j[100] ^= 1; }, true},
      {"the checksum changed", [](std::string& j) { j.back() ^= 1; }, true},
      {"another start", [](std::string& j) { j[0] = 'X'; }, true},
      {"zeros where the end should be",
       [](std::string& j) { std::fill(j.begin() + 1000, j.end(), '\0'); }, true},
      {"empty", [](std::string& j) { j.clear(); }, false},
      {"nothing but zeros", [](std::string& j) { j.assign(j.size(), '\0'); }, false},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::remove("TEST.JNL.set-aside");
    std::string damaged = journal;
    d.damage(damaged);
    store_.Write("TEST.JNL", damaged);
    EXPECT_EQ(Send("G\\1\\1\\B"), (Reply{kit::kOk, 1, "B"}));
    EXPECT_FALSE(store_.Exists("TEST.JNL"));
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Map(), map);
    const std::string& notice = kit::KitNotice();
    if (d.kept) {
      EXPECT_EQ(store_.Read("TEST.JNL.set-aside"), damaged);
      EXPECT_NE(notice.find("/TEST.IDX is damaged (its length or its checksum does not hold"),
                std::string::npos)
          << notice;
      EXPECT_NE(notice.find("; it is kept as TEST.JNL.set-aside and the index is used as it "
                            "stands (zeb-index check says whether it is whole)"),
                std::string::npos)
          << notice;
    } else {
      EXPECT_FALSE(store_.Exists("TEST.JNL.set-aside"));
      EXPECT_EQ(notice, "");
    }
  }
}

// A journal of a form a later build writes is that build's to settle: this one
// neither applies, sets aside nor removes it, and says so at every command.
TEST_F(JournalTest, JournalOfAFormThisBuildDoesNotKnowIsLeftAndTheIndexRefused) {
  OpenNew(20);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string index = Index();
  std::string journal = store_.Read("TEST.JNL");
  journal.replace(0, 8, "ZEBJNL04");
  store_.Write("TEST.JNL", journal);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Send("G\\1\\1\\A").status, kit::kReadError);
    EXPECT_NE(kit::KitFault().find("/TEST.JNL is of the form ZEBJNL04, which only a later "
                                   "version of the index kit knows; it is left as it is"),
              std::string::npos)
        << kit::KitFault();
  }
  EXPECT_EQ(Send("I\\1\\B").status, kit::kReadError);
  kit::ResetKit();
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kReadError);
  kit::CheckReport report;
  EXPECT_FALSE(kit::CheckIndex("TEST.IDX", &report).ok());
  ASSERT_FALSE(report.faults.empty());
  EXPECT_NE(report.faults[0].find("ZEBJNL04"), std::string::npos) << report.faults[0];
  kit::LeftJournal left;
  EXPECT_FALSE(kit::RecoverIndex("TEST.IDX", &left).ok());
  EXPECT_EQ(store_.Read("TEST.JNL"), journal);
  EXPECT_EQ(Index(), index);
  EXPECT_FALSE(store_.Exists("TEST.JNL.set-aside"));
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
  SendCutShort("I\\1\\B", 2);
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
  testing_support::DropChangesAfter(INT_MAX, false);
  for (const char* command :
       {"G\\1\\1\\a", "G\\2\\1\\zz", "A\\1\\1\\1\\apple", "N\\1", "F\\2\\1", "L\\1\\1",
        "D\\1\\Y\\1\\apple\\x2", "I\\1\\one", "I\\1\\elevenbytes\\x", "R\\1\\1\\1\\pear\\fig"}) {
    Send(command);
    EXPECT_EQ(testing_support::ChangesSeen(), 0) << command;
  }
  EXPECT_FALSE(LiveJournal());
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

// A station dies in the middle of a command and leaves its journal; the
// administrator then puts back yesterday's copy of the index and its map file. The
// journal was written for other files: it must be set aside, never rolled onto the
// copy, whatever was done since the copy and wherever the command stopped.
TEST_F(JournalTest, JournalIsNeverRolledOntoAnIndexRestoredFromACopy) {
  struct Trial {
    const char* today;    // commands after the copy, one per line
    const char* crashed;  // the command the station died in
  };
  const Trial trials[] = {
      {"I\\1\\new1\\n1", "I\\1\\new2\\n2"},
      {"I\\1\\new1\\n1\nI\\1\\new2\\n2\nI\\1\\new3\\n3", "I\\1\\new4\\n4"},
      {"D\\3\\Y\\1\\key103\\c3", "I\\1\\new1\\n1"},
      {"D\\3\\Y\\1\\key103\\c3\nD\\4\\Y\\1\\key104\\c4", "D\\5\\Y\\1\\key105\\c5"},
      {"R\\1\\7\\1\\key107\\moved7", "R\\1\\7\\1\\moved7\\again7"},
      {"R\\2\\9\\1\\c9\\zz9", "R\\2\\9\\1\\zz9\\yy9"},
      {"I\\1\\new1\\n1", "D\\31\\Y\\1\\new1\\n1"},
      {"D\\12\\Y\\1\\key112\\c12", "I\\1\\key999\\c12"},
  };
  int set_aside = 0;
  int trial_number = 0;
  for (const Trial& trial : trials) {
    for (int allowed : {1, 2}) {  // the journal (over the spent one), then one change
      std::string where = std::string(trial.crashed) + " cut after " + std::to_string(allowed);
      SCOPED_TRACE(where);
      kit::ResetKit();
      for (const char* name : {"TEST.JNL", "TEST.JNL.set-aside", "TEST.JNL.set-aside-2"}) {
        std::remove(name);
      }
      OpenNew(20, 2);
      ASSERT_EQ(Send("Y\\2").status, kit::kOk);
      for (int i = 1; i <= 30; ++i) {
        std::string n = std::to_string(i);
        ASSERT_EQ(Send("I\\1\\key" + std::to_string(100 + i) + "\\c" + n).status, kit::kOk);
      }
      std::string copy_index = Index();
      std::string copy_map = Map();
      std::string today = trial.today;
      for (size_t start = 0; start < today.size();) {
        size_t end = std::min(today.find('\n', start), today.size());
        ASSERT_EQ(Send(today.substr(start, end - start)).status, kit::kOk)
            << today.substr(start, end - start) << ": " << kit::KitFault();
        start = end + 1;
      }
      SendCutShort(trial.crashed, allowed);
      ASSERT_TRUE(LiveJournal());
      std::string journal = store_.Read("TEST.JNL");
      kit::ResetKit();
      store_.Write("TEST.IDX", copy_index);
      store_.Write("TEST.MAP", copy_map);

      ASSERT_EQ(Send("Y\\2").status, kit::kOk);
      EXPECT_EQ(Send("O\\C:TEST.IDX\\1").status, kit::kOk) << kit::KitFault();
      EXPECT_TRUE(Index() == copy_index && Map() == copy_map) << "the copy changed";
      EXPECT_FALSE(LiveJournal());
      if (store_.Exists("TEST.JNL.set-aside")) {
        ++set_aside;
        EXPECT_EQ(store_.Read("TEST.JNL.set-aside"), journal) << "kept as it was";
        const std::string& notice = kit::KitNotice();
        EXPECT_NE(notice.find("/TEST.JNL was not written for "), std::string::npos) << notice;
        EXPECT_NE(notice.find("/TEST.IDX as it stands"), std::string::npos) << notice;
        EXPECT_NE(notice.find("kept as TEST.JNL.set-aside"), std::string::npos) << notice;
      }
      kit::CheckReport report;
      kit::CheckIndex("TEST.IDX", &report);
      EXPECT_TRUE(report.ok()) << report.faults.front();
      ++trial_number;
    }
  }
  // A copy may hold just what the command found in every block it touched, and
  // rolling back then changes nothing; these copies do not.
  EXPECT_EQ(set_aside, trial_number);
}

TEST_F(JournalTest, JournalOfTheEarlierFormIsSetAsideNotApplied) {
  OpenNew(20);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string index = Index();
  std::string map = Map();
  // Node 1 as it was before the insert, which the earlier form would put back.
  std::string earlier = "ZEBJNL01" + Little(1024, 8) + Little(128, 8) + Little(1, 4) + "\x01" +
                        Little(0, 8) + Little(1024, 4) + kit::NewIndexFileBytes(20, 1, 'A');
  earlier += Little(Fnv1a(earlier), 8);
  store_.Write("TEST.JNL", earlier);
  EXPECT_EQ(Send("G\\1\\1\\A"), (Reply{kit::kOk, 1, "A"}));
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  EXPECT_EQ(store_.Read("TEST.JNL.set-aside"), earlier);
  EXPECT_NE(kit::KitNotice().find("earlier version of the index kit"), std::string::npos)
      << kit::KitNotice();
  EXPECT_EQ(Send("G\\1\\1\\A"), (Reply{kit::kOk, 1, "A"}));
  EXPECT_EQ(kit::KitNotice(), "") << "told once";
  // A second one beside the first is kept by a name of its own.
  store_.Write("TEST.JNL", earlier);
  EXPECT_EQ(Send("G\\1\\1\\A").status, kit::kOk);
  EXPECT_TRUE(store_.Exists("TEST.JNL.set-aside-2"));
}

// A station's command ended, its files on the disk, and the power failed before the
// journal's spent mark got there: the journal is live over files that hold all the
// command wrote. The change stays, and the journal is marked spent. Any other mix of
// what the command wrote (the power failed in the middle) is rolled back. The check
// says which beforehand, writing nothing.
TEST_F(JournalTest, LiveJournalOverAllItsCommandWroteKeepsTheChangeAndOverPartRollsBack) {
  struct Trial {
    const char* what;
    int keys_before;  // inserted first, key101 as record 1 and so on
    const char* command;
  };
  const Trial trials[] = {
      {"insert into the one leaf", 3, "I\\1\\key900\\c900"},
      {"insert that splits the root: the index file grows", 17, "I\\1\\key900\\c900"},
      {"delete that frees a record number: the map file grows", 5, "D\\3\\Y\\1\\key103\\c103"},
  };
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.what);
    kit::ResetKit();
    std::remove("TEST.JNL");
    OpenNew(20, 2);
    for (int i = 1; i <= trial.keys_before; ++i) {
      std::string key = std::to_string(100 + i);
      ASSERT_EQ(Send("I\\1\\key" + key + "\\c" + key).status, kit::kOk);
    }
    const std::string index = Index();
    const std::string map = Map();
    ASSERT_EQ(Send(trial.command).status, kit::kOk) << kit::KitFault();
    const std::string index_after = Index();
    const std::string map_after = Map();
    std::string live = store_.Read("TEST.JNL");
    ASSERT_EQ(live.substr(0, 8), testing_support::SpentJournalStart());
    live.replace(0, 8, "ZEBJNL03");
    kit::Journal journal;
    ASSERT_EQ(kit::DecodeJournal(live, &journal), kit::JournalForm::kWhole);
    ASSERT_GE(journal.blocks.size(), 2u);
    ASSERT_LE(journal.blocks.size(), 8u);

    // Every mix of the blocks the command wrote, from none to all.
    unsigned all = (1u << journal.blocks.size()) - 1;
    for (unsigned written = 0; written <= all; ++written) {
      SCOPED_TRACE("blocks written " + std::to_string(written) + " of " + std::to_string(all));
      std::string files[2] = {index, map};
      for (size_t b = 0; b < journal.blocks.size(); ++b) {
        if ((written & (1u << b)) == 0) continue;
        const kit::SavedBlock& block = journal.blocks[b];
        std::string& file = files[block.file == kit::JournalFile::kIndex ? 0 : 1];
        if (file.size() < block.offset + block.after.size()) {
          file.resize(block.offset + block.after.size(), '\0');
        }
        file.replace(block.offset, block.after.size(), block.after);
      }
      kit::ResetKit();
      store_.Write("TEST.IDX", files[0]);
      store_.Write("TEST.MAP", files[1]);
      store_.Write("TEST.JNL", live);

      kit::CheckReport report;
      kit::CheckIndex("TEST.IDX", &report);
      EXPECT_EQ(store_.Read("TEST.JNL"), live) << "the check writes nothing";
      if (written == all) {
        EXPECT_TRUE(report.ok()) << report.faults.front();
        ASSERT_EQ(report.notes.size(), 1u);
        EXPECT_NE(report.notes[0].find("belongs to a command that ended (the index holds all it "
                                       "wrote); the next command marks it spent and keeps the "
                                       "change"),
                  std::string::npos)
            << report.notes[0];
      } else {
        ASSERT_FALSE(report.faults.empty());
        EXPECT_NE(report.faults[0].find("would roll it back"), std::string::npos)
            << report.faults[0];
      }

      kit::LeftJournal left;
      ASSERT_TRUE(kit::RecoverIndex("TEST.IDX", &left).ok());
      EXPECT_FALSE(LiveJournal());
      if (written == all) {
        EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kKept);
        EXPECT_TRUE(Index() == index_after && Map() == map_after) << "the change was undone";
        EXPECT_EQ(store_.Read("TEST.JNL").substr(8), live.substr(8)) << "only marked spent";
      } else {
        EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kRolledBack);
        EXPECT_TRUE(Index() == index && Map() == map) << "not rolled back";
      }
      EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
    }

    // A journal of the same form from a build that saved only the bytes the files held
    // before: bytes a file grew by cannot be told from bytes that never reached the
    // disk, and the command is rolled back as that build would.
    if (journal.after.index == journal.before.index && journal.after.map == journal.before.map) {
      continue;
    }
    kit::JournalWriter earlier;
    earlier.Start(journal.before.index, journal.before.map, journal.map_start);
    for (const kit::SavedBlock& block : journal.blocks) {
      uint64_t held =
          block.file == kit::JournalFile::kIndex ? journal.before.index : journal.before.map;
      if (block.offset >= held) continue;
      size_t length = std::min<size_t>(block.before.size(), held - block.offset);
      earlier.Save(block.file, block.offset, reinterpret_cast<const uint8_t*>(block.before.data()),
                   reinterpret_cast<const uint8_t*>(block.after.data()), length);
    }
    kit::ResetKit();
    store_.Write("TEST.IDX", index_after);
    store_.Write("TEST.MAP", map_after);
    store_.Write("TEST.JNL", earlier.Finish(journal.after.index, journal.after.map));
    kit::LeftJournal left;
    ASSERT_TRUE(kit::RecoverIndex("TEST.IDX", &left).ok());
    EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kRolledBack) << "without the new bytes";
    EXPECT_TRUE(Index() == index && Map() == map);
  }
}

// The check writes nothing: it says what rolling back a journal left behind would
// do, or that it would be set aside; recovering then does it.
TEST_F(JournalTest, CheckReportsALeftJournalAndRecoverAppliesIt) {
  OpenNew(20);
  ASSERT_EQ(Send("Y\\2").status, kit::kOk);
  ASSERT_EQ(Send("I\\1\\A").status, kit::kOk);
  std::string index = Index();
  std::string map = Map();
  SendCutShort("I\\1\\B", 2);
  kit::ResetKit();
  std::string crashed_index = Index();
  std::string journal = store_.Read("TEST.JNL");
  ASSERT_NE(crashed_index, index);

  testing_support::DropChangesAfter(INT_MAX, false);
  kit::CheckReport report;
  kit::CheckIndex("TEST.IDX", &report);
  EXPECT_EQ(testing_support::ChangesSeen(), 0);
  testing_support::StopDroppingChanges();
  ASSERT_FALSE(report.ok());
  EXPECT_NE(report.faults[0].find("left the journal "), std::string::npos) << report.faults[0];
  EXPECT_NE(report.faults[0].find("would roll it back: put back node 1 of the index file; put "
                                  "back bytes 0 to 19 of the map file; make the index file 1024 "
                                  "bytes long and the map file 128"),
            std::string::npos)
      << report.faults[0];
  EXPECT_EQ(Index(), crashed_index);
  EXPECT_EQ(store_.Read("TEST.JNL"), journal);

  kit::LeftJournal left;
  ASSERT_TRUE(kit::RecoverIndex("TEST.IDX", &left).ok());
  EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kRolledBack);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Map(), map);
  EXPECT_FALSE(store_.Exists("TEST.JNL"));
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());

  // A journal that does not fit is named as one to be set aside, and left alone.
  store_.Write("TEST.JNL", journal);
  store_.Write("TEST.IDX", kit::NewIndexFileBytes(20, 1, 'A'));
  store_.Write("TEST.MAP", kit::NewMapFileBytes(20, 1, 'A'));
  kit::CheckIndex("TEST.IDX", &report);
  EXPECT_TRUE(report.ok());
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_NE(report.notes[0].find("was not written for the index as it stands (the map file's "
                                 "header is neither"),
            std::string::npos)
      << report.notes[0];
  EXPECT_EQ(store_.Read("TEST.JNL"), journal);
  ASSERT_TRUE(kit::RecoverIndex("TEST.IDX", &left).ok());
  EXPECT_EQ(left.outcome, kit::LeftJournal::Outcome::kSetAside);
  EXPECT_EQ(store_.Read("TEST.JNL.set-aside"), journal);
}

}  // namespace
}  // namespace indexkit_test

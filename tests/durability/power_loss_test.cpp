// Power cuts at every point of a save (tests/support/power_loss.h): for each point,
// the state with every unflushed change kept, with every one lost, and a few drawn
// at random (a fixed seed), each opened as the next station would. With flushes on
// (ZEB_SYNC, the default) the files hold every change whole or none of it, and a
// change the save has confirmed (the cut after its last event) is there. With
// flushes off the same cuts must find damage: the model's own proof that it can.
#include "tests/support/power_loss.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/control_files.h"
#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "data/record_save.h"
#include "data/sales_totals.h"
#include "data/settings_file.h"
#include "dept_sales/dept_sales.h"
#include "platform/files/restore_journal.h"
#include "tests/support/data_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/store_entries.h"
#include "tests/support/temp_store.h"
#include "tools/backup/archive.h"
#include "tools/backup/manifest.h"
#include "tools/backup/restore.h"

namespace {

using testing_support::PowerLoss;

constexpr int kRandomStates = 12;

// What one state after a cut is found to be.
enum class Found { kBefore, kAfter, kDamaged };

struct Tally {
  int states = 0;
  int damaged = 0;         // neither before nor after, or unreadable
  int confirmed_lost = 0;  // the cut came after the save said it was done, and it is not there
  std::string first_fault;
};

// Rebuilds every cut of the recorded run and judges each state with `judge`:
// random_states drawn at random for each cut besides the two whole ones. With
// flushes_hold false, as if the run had never waited for the disk.
Tally EveryCut(const PowerLoss& power, const std::function<Found(std::string* why)>& judge,
               int random_states = kRandomStates, bool flushes_hold = true) {
  std::mt19937 random(20270104);
  Tally tally;
  for (int cut = 0; cut <= power.events(); ++cut) {
    for (int draw = 0; draw < random_states + 2; ++draw) {
      PowerLoss::Fate fate = draw == 0   ? PowerLoss::Fate::kAllKept
                             : draw == 1 ? PowerLoss::Fate::kAllLost
                                         : PowerLoss::Fate::kRandom;
      power.Rebuild(cut, fate, random, flushes_hold);
      std::string why;
      // The next station's flushes change no byte; without them the states go fast.
      testing_support::ScopedEnv unflushed("ZEB_SYNC", "off");
      Found found = judge(&why);
      ++tally.states;
      bool confirmed = cut == power.events();
      std::string where = "cut after " + std::to_string(cut) + " of " +
                          std::to_string(power.events()) + " events, draw " + std::to_string(draw);
      if (found == Found::kDamaged) {
        ++tally.damaged;
        if (tally.first_fault.empty()) tally.first_fault = where + ": " + why;
      } else if (confirmed && found == Found::kBefore) {
        ++tally.confirmed_lost;
        if (tally.first_fault.empty()) tally.first_fault = where + ": the confirmed save is lost";
      }
    }
  }
  return tally;
}

// The sync settings a run is made under; off is the control.
struct Flushes {
  const char* zeb_sync;
  bool damage_expected;
};
const Flushes kFlushSettings[] = {{"on", false}, {"off", true}};

void ExpectTally(const Tally& tally, const Flushes& flushes) {
  if (flushes.damage_expected) {
    EXPECT_GT(tally.damaged + tally.confirmed_lost, 0)
        << "with flushes off, no cut of " << tally.states << " states did any harm";
  } else {
    EXPECT_EQ(tally.damaged + tally.confirmed_lost, 0) << tally.first_fault;
  }
}

// --- Record saves: the two forms of the department sales editor.

constexpr int kLength = 128;

class RecordSaveTest : public ::testing::Test {
 protected:
  void FillTotals(int value) {
    platform::RandomFile file;
    ASSERT_TRUE(file.Open(totals_.data_path, kLength).ok());
    std::vector<int> numbers;
    std::vector<data::TotalsRecord> records;
    for (int record = 1; record <= 100; ++record) {
      data::TotalsRecord totals;
      totals.values.fill(static_cast<long long>(value));
      numbers.push_back(record);
      records.push_back(totals);
    }
    ASSERT_TRUE(data::SaveTotals(file, numbers, records).ok());
  }

  testing_support::TempStore store_;
  const data::FileLocation totals_ = testing_support::DataFile("C:ZbCsht.Dat", kLength);
};

// Every value of every record: the form's values all `before` or all `after`, the
// others untouched.
Found JudgeTotals(const std::vector<data::TotalsRecord>& records,
                  const dept_sales::FormLayout& form, const base::BcdReal& before,
                  std::string* why) {
  std::vector<bool> in_form(101, false);
  for (int record : form.records) in_form[static_cast<size_t>(record)] = true;
  int news = 0;
  int olds = 0;
  for (int record = 1; record <= 100; ++record) {
    const data::TotalsRecord& totals = records[static_cast<size_t>(record - 1)];
    for (size_t v = 0; v < 12; ++v) {
      bool edited = in_form[static_cast<size_t>(record)] &&
                    v >= static_cast<size_t>(form.first_value) &&
                    v < static_cast<size_t>(form.first_value + data::TotalsRecord::kPeriods);
      base::BcdReal value = totals.values[v];
      if (totals.Damaged(v) || (!(value == before) && !(edited && value == base::BcdReal(2)))) {
        *why = "record " + std::to_string(record) + " value " + std::to_string(v + 1) + " is " +
               value.ToText();
        return Found::kDamaged;
      }
      if (edited) ++(value == base::BcdReal(2) ? news : olds);
    }
  }
  if (news > 0 && olds > 0) {
    *why = std::to_string(news) + " values new, " + std::to_string(olds) + " old";
    return Found::kDamaged;
  }
  return news > 0 ? Found::kAfter : Found::kBefore;
}

TEST_F(RecordSaveTest, AFormSavedIsWholeAfterAnyCutAndThereOnceConfirmed) {
  const dept_sales::FormLayout forms[] = {
      dept_sales::CategoryFormLayout(dept_sales::TotalsKind::kPieces, 5),
      dept_sales::TicketCountsLayout()};
  std::vector<int> all;
  for (int record = 1; record <= 100; ++record) all.push_back(record);
  for (const Flushes& flushes : kFlushSettings) {
    for (const dept_sales::FormLayout& form : forms) {
      // Over a spent journal; the file's first save, which makes the journal; the
      // save that makes the file itself (its records were never written: zeros).
      const char* const kMade[] = {", over a spent journal", ", the file's first save",
                                   ", the save that makes the file"};
      for (int made : {0, 1, 2}) {
        SCOPED_TRACE(std::string("ZEB_SYNC=") + flushes.zeb_sync + ", form of record " +
                     std::to_string(form.records[1]) + kMade[made]);
        testing_support::ScopedEnv sync("ZEB_SYNC", flushes.zeb_sync);
        FillTotals(1);
        if (made >= 1) std::remove("ZbCsht.Dat.SAV");
        if (made == 2) std::remove("ZbCsht.Dat");
        const base::BcdReal before = made == 2 ? 0 : 1;
        dept_sales::FormTexts cells;
        dept_sales::FormEdits every;
        for (auto& row : cells) row.fill("2");
        for (auto& row : every) row.fill(true);
        PowerLoss power(store_.path());
        ASSERT_TRUE(dept_sales::SaveForm(totals_, form, cells, every, [] {}).ok());
        power.Stop();
        Tally tally = EveryCut(power, [&](std::string* why) {
          // What a reader shows, then what the next save leaves on the disk.
          std::vector<data::TotalsRecord> shown;
          if (!data::LoadTotals(totals_, all, &shown).ok()) {
            *why = "unreadable";
            return Found::kDamaged;
          }
          Found read = JudgeTotals(shown, form, before, why);
          platform::RandomFile file;
          if (!file.Open(totals_.data_path, kLength).ok() || !data::SettleSaves(file).ok()) {
            *why = "the next save cannot settle the file";
            return Found::kDamaged;
          }
          std::vector<data::TotalsRecord> stored(100);
          for (int record = 1; record <= 100; ++record) {
            data::ReadTotals(file, record, &stored[static_cast<size_t>(record - 1)]);
          }
          Found settled = JudgeTotals(stored, form, before, why);
          if (read != settled && read != Found::kDamaged && settled != Found::kDamaged) {
            *why = "a reader showed another save than the one the next save kept";
            return Found::kDamaged;
          }
          return read == Found::kDamaged ? read : settled;
        });
        ExpectTally(tally, flushes);
      }
    }
  }
}

// A save waits for the disk a fixed number of times, however many records it holds:
// the journal, the records, the spent mark; one record in one sector only for itself;
// a settings file for its content and its name. With flushes off, a settings file
// still waits for its content before the rename, as it always has.
TEST_F(RecordSaveTest, ASaveFlushesOnceForEachStepNotOnceForEachRecord) {
  FillTotals(1);
  struct Case {
    const char* what;
    std::function<platform::Status()> save;
    int flushes_on;
    int flushes_off;
  };
  data::SettingsFile settings;
  settings.SetLine(1, "Closed on Mondays");
  auto save_records = [&](std::vector<int> numbers) {
    platform::RandomFile file;
    platform::Status status = file.Open(totals_.data_path, kLength);
    std::vector<data::TotalsRecord> records(numbers.size());
    if (status.ok()) status = data::SaveTotals(file, numbers, records);
    return status;
  };
  const Case cases[] = {
      {"ten records side by side",
       [&] {
         return save_records({41, 42, 43, 44, 45, 46, 47, 48, 49, 50});
       },
       3, 0},
      {"ten records apart",
       [&] {
         return save_records({1, 11, 21, 31, 41, 51, 61, 71, 81, 91});
       },
       3, 0},
      {"one record", [&] { return save_records({7}); }, 1, 0},
      {"a settings file", [&] { return settings.Write("C:ZbArct.Ctl"); }, 2, 1},
  };
  for (const Case& c : cases) {
    for (const Flushes& flushes : kFlushSettings) {
      SCOPED_TRACE(std::string(c.what) + ", ZEB_SYNC=" + flushes.zeb_sync);
      testing_support::ScopedEnv sync("ZEB_SYNC", flushes.zeb_sync);
      PowerLoss power(store_.path());
      ASSERT_TRUE(c.save().ok());
      power.Stop();
      EXPECT_EQ(power.flushes(), flushes.damage_expected ? c.flushes_off : c.flushes_on);
    }
  }
}

// --- Settings saves: the A/R control file, written whole in place of the old one.

TEST(SettingsSaveTest, ASettingsFileIsTheOldOrTheNewAfterAnyCutAndTheNewOnceConfirmed) {
  for (const Flushes& flushes : kFlushSettings) {
    SCOPED_TRACE(std::string("ZEB_SYNC=") + flushes.zeb_sync);
    testing_support::ScopedEnv sync("ZEB_SYNC", flushes.zeb_sync);
    testing_support::TempStore store;
    data::SettingsFile old_settings;
    ASSERT_TRUE(data::LoadArControl("C:ZbArct.Ctl", &old_settings).ok());
    old_settings.SetLine(1, "Thank you, call again");
    ASSERT_TRUE(data::SaveArControl("C:ZbArct.Ctl", old_settings).ok());
    const std::string before = store.Read("ZbArct.Ctl");
    data::SettingsFile new_settings = old_settings;
    new_settings.SetLine(1, "Closed on Mondays");
    PowerLoss power(store.path());
    ASSERT_TRUE(data::SaveArControl("C:ZbArct.Ctl", new_settings).ok());
    power.Stop();
    const std::string after = store.Read("ZbArct.Ctl");
    Tally tally = EveryCut(power, [&](std::string* why) {
      std::string now = store.Exists("ZbArct.Ctl") ? store.Read("ZbArct.Ctl") : "(no file)";
      if (now == before) return Found::kBefore;
      if (now == after) return Found::kAfter;
      *why = "the file holds " + std::to_string(now.size()) + " bytes of neither";
      return Found::kDamaged;
    });
    ExpectTally(tally, flushes);
  }
}

// --- Index commands: an insert, opened again as the next station would.

namespace kit = data::indexkit;

int Send(const std::string& command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  kit::RunCommand(command, status, record, key_offset);
  return status;
}

std::string Key(int i) {
  return "key" + std::to_string(100000 + i);
}

// The index after a cut, recovered by the next open: its keys, or damaged.
Found JudgeIndex(int keys_before, int keys_after, std::string* why) {
  kit::ResetKit();
  Send("Y\\2");
  if (Send("O\\C:TEST.IDX\\1") != kit::kOk) {
    *why = "cannot open: " + kit::KitFault();
    kit::ResetKit();
    return Found::kDamaged;
  }
  kit::ResetKit();
  kit::CheckReport report;
  kit::CheckIndex("TEST.IDX", &report);
  if (!report.ok()) {
    *why = report.faults.front();
    return Found::kDamaged;
  }
  std::vector<kit::DumpEntry> entries;
  if (!kit::DumpIndex("TEST.IDX", &entries).ok()) {
    *why = "cannot list";
    return Found::kDamaged;
  }
  int keys = static_cast<int>(entries.size()) / 2;
  if (keys == keys_before) return Found::kBefore;
  if (keys == keys_after) return Found::kAfter;
  *why = std::to_string(keys) + " keys";
  return Found::kDamaged;
}

// Where the redo log stands when the command begins (with flushes on, the command's
// change goes there).
enum class LogBefore { kEmpty, kNone, kHoldingChanges };

// One command on an index of `keys` keys (records 1 .. keys, key i - 1 in record i).
struct IndexCase {
  const char* what;
  int keys;
  std::string command;
  int change;  // keys added (or, negative, taken away)
  bool splits;
  LogBefore log = LogBefore::kEmpty;
  bool closed = false;  // the slot closed after it, the log emptied into the files
};

std::string Insert(int i) {
  return "I\\1\\" + Key(i) + "\\" + Key(i);
}

const IndexCase kIndexCases[] = {
    {"an insert into a leaf with room", 12, Insert(12), 1, false},
    {"an insert that splits a leaf", 13, Insert(13), 1, true},
    {"a delete", 13, "D\\7\\Y\\1\\" + Key(6) + "\\" + Key(6), -1, false},
    {"an insert that makes the log", 12, Insert(12), 1, false, LogBefore::kNone},
    {"an insert behind changes the log holds", 12, Insert(12), 1, false,
     LogBefore::kHoldingChanges},
    {"a split, and the close that empties the log into the files", 13, Insert(13), 1, true,
     LogBefore::kHoldingChanges, true},
};

// The command under the model, then every cut opened again as the next station would.
Tally CutIndexCommand(const IndexCase& c, const Flushes& flushes) {
  testing_support::ScopedEnv sync("ZEB_SYNC", flushes.zeb_sync);
  testing_support::TempStore store;
  kit::ResetKit();
  EXPECT_TRUE(kit::CreateIndex("C:TEST.IDX", 120, 2, 'A').ok());
  Send("Y\\2");
  EXPECT_EQ(Send("O\\C:TEST.IDX\\1"), kit::kOk) << kit::KitFault();
  for (int i = 0; i < c.keys; ++i) Send(Insert(i));
  kit::CheckReport before;
  kit::CheckIndex("TEST.IDX", &before);
  if (c.log != LogBefore::kHoldingChanges) {
    kit::ResetKit();
    if (c.log == LogBefore::kNone) std::remove("TEST.RDO");
    Send("Y\\2");
    Send("O\\C:TEST.IDX\\1");
  }
  PowerLoss power(store.path());
  EXPECT_EQ(Send(c.command), kit::kOk) << kit::KitFault();
  if (c.closed) kit::ResetKit();
  power.Stop();
  kit::ResetKit();
  kit::CheckReport after;
  kit::CheckIndex("TEST.IDX", &after);
  EXPECT_EQ(after.tree_nodes > before.tree_nodes, c.splits);
  Tally tally =
      EveryCut(power, [&](std::string* why) { return JudgeIndex(c.keys, c.keys + c.change, why); });
  kit::ResetKit();
  return tally;
}

TEST(IndexPowerLossTest, AnIndexIsWholeAfterAnyCutAndTheChangeThereOnceConfirmed) {
  for (const IndexCase& c : kIndexCases) {
    for (const Flushes& flushes : kFlushSettings) {
      SCOPED_TRACE(std::string(c.what) + ", ZEB_SYNC=" + flushes.zeb_sync);
      ExpectTally(CutIndexCommand(c, flushes), flushes);
    }
  }
}

// --- Restores: zeb-backup --restore over a store, and the undoing of one whose
// check failed. A restore waits for the disk whatever ZEB_SYNC says, so with either
// setting every state, once the next restore, backup or station start has settled
// it (platform::SettleRestore, which each of them runs first), is the store as it
// was or the archive's, and the archive's once the restore said it was done. The
// model's proof that it sees a restore's writes: the same cuts with no flush held.

namespace fs = std::filesystem;

using testing_support::StoreEntries;

// Under the file layers while a state is settled: a restore flushes whatever ZEB_SYNC
// says, and its flushes change no byte of the state.
class FlushesDropped : public platform::FileFaults {
 public:
  FlushesDropped() : before_(platform::InstalledFileFaults()) { platform::InstallFileFaults(this); }
  ~FlushesDropped() override { platform::InstallFileFaults(before_); }
  FlushesDropped(const FlushesDropped&) = delete;
  FlushesDropped& operator=(const FlushesDropped&) = delete;
  bool Change(const platform::FileChange&, size_t*) override { return true; }
  bool Flush(const platform::FileChange&) override { return false; }
  void Made(const platform::FileChange&) override {}
  platform::Status BeforeMappedRead(const std::string&, int) override {
    return platform::Status::Ok();
  }

 private:
  platform::FileFaults* before_;
};

// The store's state after the next settling: `as_it_was`, `restored`, or damaged.
Found SettledState(const std::string& store, const std::map<std::string, std::string>& as_it_was,
                   const std::map<std::string, std::string>& restored, Found for_as_it_was,
                   std::string* why) {
  platform::Status settled;
  {
    FlushesDropped unflushed;
    settled = platform::SettleRestore(store);
  }
  if (!settled.ok()) {
    *why = settled.message();
    return Found::kDamaged;
  }
  std::map<std::string, std::string> now = StoreEntries(store);
  if (now == as_it_was) return for_as_it_was;
  if (now == restored) return for_as_it_was == Found::kBefore ? Found::kAfter : Found::kBefore;
  *why = "mixed:";
  for (const auto& [name, sum] : now) {
    if (!as_it_was.contains(name) || as_it_was.at(name) != sum) *why += " " + name;
  }
  return Found::kDamaged;
}

class RestorePowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store (12 customers) and an archive of another (5): every file differs.
    auto run = [](const std::string& tool, const std::string& arguments) {
      testing_support::ToolResult ran = testing_support::RunTool(tool, arguments);
      EXPECT_EQ(ran.status, 0) << ran.output;
    };
    run("zeb-setup", "--demo --customers 12 " + pristine_);
    run("zeb-setup", "--demo --customers 5 " + temp_.path() + "/other");
    run("zeb-backup", temp_.path() + "/other " + archive_);
    as_it_was_ = StoreEntries(pristine_);
  }

  void FreshStore() const {
    fs::remove_all(store_);
    fs::copy(pristine_, store_, fs::copy_options::recursive);
  }

  // The restore's folders, which the model follows beside the store's own files.
  const std::vector<std::string> kRestoreFolders = {".restore", ".restore/new", ".restore/old"};
  static constexpr int kRestoreRandomStates = 4;

  testing_support::TempStore temp_;
  const std::string pristine_ = temp_.path() + "/pristine";
  const std::string store_ = temp_.path() + "/main";
  const std::string archive_ = temp_.path() + "/other.tar.zst";
  std::map<std::string, std::string> as_it_was_;
};

TEST_F(RestorePowerLossTest, ARestoreIsAllOrNothingAfterAnyCut) {
  // The restore under each setting: it flushes the same whatever ZEB_SYNC says.
  std::vector<std::unique_ptr<PowerLoss>> runs;
  std::map<std::string, std::string> after;
  for (const Flushes& flushes : kFlushSettings) {
    SCOPED_TRACE(std::string("ZEB_SYNC=") + flushes.zeb_sync);
    testing_support::ScopedEnv sync("ZEB_SYNC", flushes.zeb_sync);
    FreshStore();
    runs.push_back(std::make_unique<PowerLoss>(store_, kRestoreFolders));
    tools::backup::RestoreResult result;
    platform::Status restored = tools::backup::RestoreArchive(archive_, store_, {}, &result);
    runs.back()->Stop();
    ASSERT_EQ(chdir(temp_.path().c_str()), 0);
    ASSERT_TRUE(restored.ok()) << restored.message();
    after = StoreEntries(store_);
    ASSERT_NE(after, as_it_was_);
  }
  ASSERT_GT(runs[0]->flushes(), 0);
  EXPECT_EQ(runs[0]->flushes(), runs[1]->flushes());
  EXPECT_EQ(runs[0]->events(), runs[1]->events());
  auto judge = [&](std::string* why) {
    return SettledState(store_, as_it_was_, after, Found::kBefore, why);
  };
  Tally tally = EveryCut(*runs[0], judge, kRestoreRandomStates);
  EXPECT_EQ(tally.damaged + tally.confirmed_lost, 0) << tally.first_fault;
  Tally unflushed = EveryCut(*runs[1], judge, kRestoreRandomStates, false);
  EXPECT_GT(unflushed.damaged + unflushed.confirmed_lost, 0)
      << "with no flush held, no cut of " << unflushed.states << " states did any harm";
}

// A restore whose check failed after the moves is undone: each cut leaves the store
// restored or as it was, and as it was once the undoing is done.
TEST_F(RestorePowerLossTest, AnUndoneRestoreIsAllOrNothingAfterAnyCut) {
  FreshStore();
  platform::RestoreJournal journal;
  std::string settled;
  ASSERT_TRUE(journal.Begin(store_, &settled).ok());
  tools::backup::Manifest manifest;
  ASSERT_TRUE(tools::backup::ExtractArchive(archive_, true, journal.NewFolder(), &manifest).ok());
  std::vector<platform::RestoreJournal::Place> places;
  for (const tools::backup::ManifestEntry& file : manifest.files) {
    places.push_back({file.name, as_it_was_.contains(file.name)});
  }
  std::map<std::string, std::string> restored = as_it_was_;
  for (const tools::backup::ManifestEntry& file : manifest.files) restored[file.name] = file.sha256;
  PowerLoss power(store_, kRestoreFolders);
  platform::Status undone = journal.Commit({}, places);
  if (undone.ok()) undone = journal.Forward();
  if (undone.ok()) undone = journal.Back();
  if (undone.ok()) undone = journal.Finish();
  power.Stop();
  ASSERT_TRUE(undone.ok()) << undone.message();
  ASSERT_EQ(StoreEntries(store_), as_it_was_);
  Tally tally = EveryCut(
      power,
      [&](std::string* why) {
        return SettledState(store_, as_it_was_, restored, Found::kAfter, why);
      },
      kRestoreRandomStates);
  EXPECT_EQ(tally.damaged + tally.confirmed_lost, 0) << tally.first_fault;
}

}  // namespace

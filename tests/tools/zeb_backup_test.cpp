// zeb-backup run as the installed program: backups that verify and restore byte
// for byte, damaged archives refused without a byte written, restores refused
// while a station holds a lock, journals set aside, old archives kept or removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "data/indexkit/kit.h"
#include "data/record_save.h"
#include "platform/files/files.h"
#include "services/network.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_mount.h"
#include "tests/support/store_accounts.h"
#include "tests/support/temp_store.h"
#include "tools/backup/archive.h"
#include "tools/backup/backup.h"
#include "tools/backup/verify.h"

namespace {

namespace fs = std::filesystem;
namespace backup = tools::backup;
using testing_support::ToolResult;

ToolResult Backup(const std::string& arguments) {
  return testing_support::RunTool("zeb-backup", arguments);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of a sound archive, in its manifest's order.
std::vector<backup::FileCopy> ArchiveFiles(const std::string& archive, backup::Manifest* manifest) {
  std::string scratch;
  std::vector<backup::FileCopy> files;
  EXPECT_TRUE(backup::MakeScratchDirectory(archive, &scratch).ok());
  platform::Status status = backup::ExtractArchive(archive, true, scratch, manifest);
  EXPECT_TRUE(status.ok()) << status.message();
  for (const backup::ManifestEntry& entry : manifest->files) {
    files.push_back({entry.name, ReadFile(scratch + "/" + entry.name)});
  }
  fs::remove_all(scratch);
  return files;
}

// The checksum of every file of a directory (not its lock folder), by name.
std::map<std::string, std::string> Files(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = backup::Sha256Hex(ReadFile(entry.path()));
    }
  }
  return files;
}

// A process that holds an fcntl lock on a file as station `station` would, until
// it is stopped.
class LockHolder {
 public:
  LockHolder(const std::string& path, int station)
      : child_([&](const testing_support::ChildProcess::Channel& test) {
          test.SayThrough(STDOUT_FILENO);
          std::string setting = "ZEB_STATION=" + std::to_string(station);
          const char* script =
              "import fcntl, os, sys, time\n"
              "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)\n"
              "fcntl.lockf(fd, fcntl.LOCK_EX)\n"
              "print('held', flush=True)\n"
              "time.sleep(120)\n";
          char* environment[] = {setting.data(), nullptr};
          execle("/usr/bin/python3", "python3", "-c", script, path.c_str(), nullptr, environment);
          return 127;
        }) {
    if (!child_.HeardThat('h')) ADD_FAILURE() << "the lock holder did not start";
  }

 private:
  testing_support::ChildProcess child_;
};

class ZebBackup : public testing::Test {
 protected:
  void SetUp() override {
    ToolResult made = testing_support::RunTool("zeb-setup", "--demo " + store_);
    ASSERT_EQ(made.status, 0) << made.output;
  }

  std::string Lock(const std::string& file, int record) const {
    platform::LockName lock = services::RecordLock(file, record);
    return store_ + "/.locks/" + lock.name;
  }

  testing_support::TempStore temp_;
  std::string store_ = temp_.path() + "/main";
  std::string archive_ = temp_.path() + "/main.tar.zst";
};

TEST_F(ZebBackup, ABackupVerifiesAndRestoresByteForByte) {
  ToolResult taken = Backup(store_ + " " + archive_);
  ASSERT_EQ(taken.status, 0) << taken.output;
  EXPECT_NE(taken.output.find("150 customers, 272 A/R transactions, 10 departments"),
            std::string::npos)
      << taken.output;

  ToolResult verified = Backup("--verify " + archive_);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find(archive_ + ": sound\nTaken "), std::string::npos);
  EXPECT_NE(verified.output.find("from the store main (3 stations, suite version "),
            std::string::npos)
      << verified.output;
  EXPECT_NE(verified.output.find("31 files"), std::string::npos) << verified.output;

  std::string copy = temp_.path() + "/copy";
  ToolResult restored = Backup("--restore " + archive_ + " " + copy);
  ASSERT_EQ(restored.status, 0) << restored.output;
  std::map<std::string, std::string> original = Files(store_);
  // The journals the set-up's commands left beside their indexes are spent, and no
  // backup holds a journal.
  EXPECT_TRUE(original.count("ZbCust.JNL"));
  for (auto file = original.begin(); file != original.end();) {
    const std::string& name = file->first;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".JNL") {
      ++file;
      continue;
    }
    EXPECT_FALSE(testing_support::LiveJournalAt(store_ + "/" + name)) << name;
    file = original.erase(file);
  }
  EXPECT_EQ(Files(copy), original);
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  ASSERT_EQ(stat((copy + "/ZbCust.Mas").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // Never over an archive already there.
  std::string before = ReadFile(archive_);
  ToolResult again = Backup(store_ + " " + archive_);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;
  EXPECT_EQ(ReadFile(archive_), before);
}

TEST_F(ZebBackup, DamagedArchivesAreRefusedAndNothingIsWritten) {
  ASSERT_EQ(Backup(store_ + " " + archive_).status, 0);
  std::string sound = ReadFile(archive_);
  // An archive built with one file left out of its manifest, and one that lacks a
  // file its manifest lists.
  backup::Manifest manifest;
  std::vector<backup::FileCopy> files = ArchiveFiles(archive_, &manifest);
  backup::Manifest all = backup::ManifestOf(files);
  backup::Manifest short_one = all;
  short_one.files.erase(short_one.files.begin() + 4);
  std::vector<backup::FileCopy> fewer = files;
  fewer.erase(fewer.begin() + 4);
  std::string unlisted_path = temp_.path() + "/unlisted.tar.zst";
  std::string lacking_path = temp_.path() + "/lacking.tar.zst";
  ASSERT_TRUE(backup::WriteArchive(unlisted_path, short_one, files).ok());
  ASSERT_TRUE(backup::WriteArchive(lacking_path, all, fewer).ok());

  std::string flipped = sound;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  struct Case {
    const char* what;
    std::string bytes;
    std::string named;  // what the refusal must name
  } cases[] = {
      {"cut short", sound.substr(0, sound.size() / 2), "is damaged"},
      {"cut by its last bytes", sound.substr(0, sound.size() - 3), "is damaged"},
      {"a flipped byte", flipped, "is damaged"},
      {"a file missing from the manifest", ReadFile(unlisted_path),
       files[4].name + ", which its manifest does not list"},
      {"a listed file missing", ReadFile(lacking_path),
       "lacks " + files[4].name + ", which its manifest lists"},
  };
  std::map<std::string, std::string> store_before = Files(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = temp_.path() + "/damaged.tar.zst";
    WriteFile(path, c.bytes);
    ToolResult verified = Backup("--verify " + path);
    EXPECT_EQ(verified.status, 1) << verified.output;
    EXPECT_NE(verified.output.find(c.named), std::string::npos) << verified.output;
    EXPECT_NE(verified.output.find(path), std::string::npos) << verified.output;

    std::string target = temp_.path() + "/restored";
    ToolResult into_new = Backup("--restore " + path + " " + target);
    EXPECT_EQ(into_new.status, 1) << into_new.output;
    EXPECT_NE(into_new.output.find(c.named), std::string::npos) << into_new.output;
    EXPECT_FALSE(fs::exists(target));
    ToolResult over = Backup("--restore " + path + " " + store_);
    EXPECT_EQ(over.status, 1) << over.output;
    EXPECT_EQ(Files(store_), store_before);
  }
}

TEST_F(ZebBackup, ARestoreOverTheStoreWaitsForNoStation) {
  ASSERT_EQ(Backup(store_ + " " + archive_).status, 0);
  WriteFile(store_ + "/ZbCust.Mas", "changed since the backup");
  // A journal left by a station that died belongs to the files the restore
  // replaces: it is set aside, never rolled onto the restored index.
  WriteFile(store_ + "/ZbCust.JNL", "a journal of the old files");
  // A spent one (its command ended) is no journal, and stays.
  std::string spent = ReadFile(store_ + "/ZbArtr.JNL");
  ASSERT_FALSE(testing_support::LiveJournalAt(store_ + "/ZbArtr.JNL"));
  {
    fs::create_directories(store_ + "/.locks");
    LockHolder station(Lock("ZbArct.Ctl", 1), 2);
    ToolResult refused = Backup("--restore " + archive_ + " " + store_);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("station 2"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("Nothing was restored"), std::string::npos) << refused.output;
    EXPECT_EQ(ReadFile(store_ + "/ZbCust.Mas"), "changed since the backup");
  }
  ToolResult restored = Backup("--restore " + archive_ + " " + store_);
  ASSERT_EQ(restored.status, 0) << restored.output;
  EXPECT_NE(restored.output.find("Set aside the journal ZbCust.JNL -> ZbCust.JNL.restored-"),
            std::string::npos)
      << restored.output;
  EXPECT_FALSE(fs::exists(store_ + "/ZbCust.JNL"));
  int set_aside = 0;
  for (const auto& [name, sum] : Files(store_)) {
    if (name.rfind("ZbCust.JNL.restored-", 0) == 0) {
      ++set_aside;
      EXPECT_EQ(sum, backup::Sha256Hex("a journal of the old files"));
    }
  }
  EXPECT_EQ(set_aside, 1);
  EXPECT_EQ(restored.output.find("ZbArtr.JNL"), std::string::npos) << restored.output;
  EXPECT_EQ(ReadFile(store_ + "/ZbArtr.JNL"), spent);
  EXPECT_NE(ReadFile(store_ + "/ZbCust.Mas"), "changed since the backup");
}

// A station that died in the middle of a command left its journal and half of its
// changes: the backup rolls the command back under the index's lock, as the next
// station would, and copies the index as it was before the command. (The journal
// serves where flushes are off.)
TEST_F(ZebBackup, ABackupRollsBackACommandLeftHalfDone) {
  testing_support::ScopedEnv journal("ZEB_SYNC", "off");
  std::string index_before = ReadFile(store_ + "/ZbCust.IDX");
  std::string map_before = ReadFile(store_ + "/ZbCust.MAP");
  ASSERT_EQ(chdir(store_.c_str()), 0);
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  data::indexkit::RunCommand("Y\\2", status, record, offset);
  data::indexkit::RunCommand("O\\C:ZbCust.IDX\\1", status, record, offset);
  ASSERT_EQ(status, 0) << data::indexkit::KitFault();
  // The journal is written over the spent one the set-up left, then one change to the
  // index: the station stops.
  testing_support::DropChangesAfter(2, false);
  data::indexkit::RunCommand("I\\1\\ZZZZZZZZZZ", status, record, offset);
  testing_support::StopDroppingChanges();
  data::indexkit::ResetKit();
  ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  ASSERT_TRUE(testing_support::LiveJournalAt(store_ + "/ZbCust.JNL"));
  ASSERT_NE(ReadFile(store_ + "/ZbCust.IDX") + ReadFile(store_ + "/ZbCust.MAP"),
            index_before + map_before);

  ToolResult taken = Backup(store_ + " " + archive_);
  ASSERT_EQ(taken.status, 0) << taken.output;
  EXPECT_FALSE(testing_support::LiveJournalAt(store_ + "/ZbCust.JNL"));
  backup::Manifest manifest;
  std::vector<backup::FileCopy> files = ArchiveFiles(archive_, &manifest);
  std::map<std::string, std::string> copied;
  for (const backup::FileCopy& file : files) copied[file.name] = file.bytes;
  EXPECT_EQ(copied.count("ZbCust.JNL"), 0u);
  EXPECT_EQ(copied["ZbCust.IDX"], index_before);
  EXPECT_EQ(copied["ZbCust.MAP"], map_before);
}

// A station that died in the middle of a form's save left the totals file part old
// and part new, its journal live: the copy holds every record as it was, and the
// store is settled as the next save would settle it.
TEST_F(ZebBackup, ABackupUndoesASaveLeftHalfDone) {
  constexpr int kTotalsLength = 128;  // the demo store's record length
  const std::string before = ReadFile(store_ + "/ZbCsht.Dat");
  ASSERT_EQ(chdir(store_.c_str()), 0);
  {
    platform::RandomFile file;
    ASSERT_TRUE(file.Open("C:ZbCsht.Dat", kTotalsLength).ok());
    std::vector<data::RecordImage> records;
    for (int record : {1, 11, 21, 31}) {
      records.push_back({record, std::string(static_cast<size_t>(kTotalsLength), 'n')});
    }
    // The journal, its name, records 1 and 11: then the station stops.
    testing_support::DropChangesAfter(3, false);
    ASSERT_TRUE(data::SaveRecords(file, records).ok());
    testing_support::StopDroppingChanges();
  }
  ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  ASSERT_NE(ReadFile(store_ + "/ZbCsht.Dat"), before);
  ASSERT_EQ(ReadFile(store_ + "/ZbCsht.Dat.SAV").substr(0, 8), "ZEBSAVE1");

  ToolResult taken = Backup(store_ + " " + archive_);
  ASSERT_EQ(taken.status, 0) << taken.output;
  EXPECT_NE(taken.output.find("A save of C:ZbCsht.Dat that a station left half done was undone"),
            std::string::npos)
      << taken.output;
  EXPECT_EQ(ReadFile(store_ + "/ZbCsht.Dat"), before);
  EXPECT_EQ(ReadFile(store_ + "/ZbCsht.Dat.SAV").substr(0, 8), "ZEBSAVE0");
  backup::Manifest manifest;
  std::map<std::string, std::string> copied;
  for (const backup::FileCopy& file : ArchiveFiles(archive_, &manifest))
    copied[file.name] = file.bytes;
  EXPECT_EQ(copied["ZbCsht.Dat"], before);
  EXPECT_EQ(copied.count("ZbCsht.Dat.SAV"), 0u);
}

TEST_F(ZebBackup, AFullDiskLeavesNothingHalfWritten) {
  ASSERT_EQ(Backup(store_ + " " + archive_).status, 0);
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(64, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  disk.Fill();
  std::map<std::string, std::string> filled = Files(disk.path());
  ToolResult taken = Backup(store_ + " " + disk.path() + "/main.tar.zst");
  EXPECT_EQ(taken.status, 1) << taken.output;
  EXPECT_NE(taken.output.find("No space left on device; nothing was written"), std::string::npos)
      << taken.output;
  EXPECT_EQ(Files(disk.path()), filled);

  // A new directory the store does not fit in goes again.
  ASSERT_TRUE(disk.Mount(100, &why)) << why;
  ToolResult into_new = Backup("--restore " + archive_ + " " + disk.path() + "/main");
  EXPECT_EQ(into_new.status, 1) << into_new.output;
  EXPECT_NE(into_new.output.find("No space left on device. Nothing was restored"),
            std::string::npos)
      << into_new.output;
  EXPECT_TRUE(fs::is_empty(disk.path()));

  // Over a store that has no room for a second copy of itself: it stays as it was.
  ASSERT_TRUE(disk.Mount(400, &why)) << why;
  disk.CopyFrom(store_);
  disk.Fill();
  WriteFile(disk.path() + "/ZbCust.Mas", "changed since the backup");
  std::map<std::string, std::string> before = Files(disk.path());
  ToolResult over = Backup("--restore " + archive_ + " " + disk.path());
  EXPECT_EQ(over.status, 1) << over.output;
  EXPECT_NE(over.output.find("Nothing was restored"), std::string::npos) << over.output;
  EXPECT_EQ(Files(disk.path()), before);
}

// An index the backup cannot hold fails the backup as what went wrong with it: one
// this account may not open is refused, not a plain failure.
TEST_F(ZebBackup, AnIndexThatCannotBeHeldFailsTheBackupOfItsKind) {
  testing_support::StoreAccounts accounts;
  std::string why;
  if (geteuid() != 0 || !accounts.Make(&why)) {
    GTEST_SKIP() << "skipped: no second account: " << (why.empty() ? "not the superuser" : why);
  }
  accounts.GiveToGroup(temp_.path());
  ASSERT_EQ(chmod((store_ + "/ZbCust.IDX").c_str(), 0600), 0);
  std::string archive = accounts.station().home + "/main.tar.zst";
  std::string said = accounts.RunAs(accounts.station(), [&] {
    backup::BackupOptions options;
    options.store = store_;
    options.archive = archive;
    backup::BackupResult result;
    platform::Status taken = backup::BackUpStore(options, &result);
    return std::to_string(static_cast<int>(taken.kind())) + " " + taken.message();
  });
  EXPECT_EQ(said.substr(0, 2),
            std::to_string(static_cast<int>(platform::Status::Kind::kDenied)) + " ")
      << said;
  EXPECT_NE(said.find("Cannot hold the index ZbCust.IDX: "), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ZebBackup, ABackupSaysWhichStationKeepsALockAndGivesUp) {
  fs::create_directories(store_ + "/.locks");
  LockHolder station(Lock("ZbArct.Ctl", 1), 3);
  ToolResult refused = Backup("--wait 1 " + store_ + " " + archive_);
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("held by station 3"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(archive_));
}

// The folder of the archives is one the store's group may add to: what a clerk
// plants there under an archive's name (a file of another account, a link, a
// file stamped later than now, or one that does not verify) is never counted or
// removed, and neither is the archive just made.
TEST_F(ZebBackup, KeepRemovesOnlyThisAccountsSoundArchivesBeyondTheNewest) {
  std::string folder = temp_.path() + "/backups";
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0) << "zeb-setup makes the folder";
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  std::vector<std::string> written;
  auto take = [&](const std::string& options) {
    ToolResult taken = Backup(options + store_);
    EXPECT_EQ(taken.status, 0) << taken.output;
    size_t to = taken.output.find(" to ");
    written.push_back(taken.output.substr(to + 4, taken.output.find(':', to) - to - 4));
    return taken;
  };
  for (int i = 0; i < 3; ++i) take("");
  ASSERT_EQ(stat(written[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::string other_account = folder + "/main-29991231-235959.tar.zst";
  std::string other_account_2 = folder + "/main-29991231-235958.tar.zst";
  std::string later_than_now = folder + "/main-29991231-235957.tar.zst";
  std::string not_sound = folder + "/main-20000101-000000.tar.zst";
  std::string link = folder + "/main-20000101-000001.tar.zst";
  WriteFile(other_account, "");
  WriteFile(other_account_2, "");
  ASSERT_EQ(chown(other_account.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(other_account_2.c_str(), 65534, 65534), 0);
  fs::copy_file(written[0], later_than_now);
  WriteFile(not_sound, "");
  fs::create_symlink(written[1], link);
  // A backup that was killed while it wrote left its staged archive.
  std::string staged = folder + "/main-20270101-000000.tar.zst.part-999999";
  WriteFile(staged, "half an archive");

  ToolResult none_removed = take("--keep 4 ");
  EXPECT_EQ(none_removed.output.find("Removed the old archive"), std::string::npos)
      << none_removed.output;
  EXPECT_NE(none_removed.output.find("Removed " + staged + ", left by a backup that did not end"),
            std::string::npos)
      << none_removed.output;
  ToolResult kept_two = take("--keep=2 ");
  for (const std::string& left :
       {other_account + ": it belongs to nobody",
        later_than_now + ": its name says it was taken later", not_sound + ": it does not verify",
        link + ": it is not a regular file"}) {
    EXPECT_NE(kept_two.output.find("Left " + left), std::string::npos) << kept_two.output;
  }
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    left.insert(entry.path().string());
  EXPECT_EQ(left, (std::set<std::string>{written[3], written[4], other_account, other_account_2,
                                         later_than_now, not_sound, link}));

  // --status names the newest of them that this account made and that verifies.
  ToolResult status = Backup("--status " + store_);
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_NE(status.output.find("Newest sound archive of main: " + written[4] + ", taken "),
            std::string::npos)
      << status.output;
  EXPECT_NE(status.output.find("Passed over " + other_account), std::string::npos) << status.output;
  fs::remove(written[3]);
  fs::remove(written[4]);
  ToolResult none = Backup("--status --max-age=1 " + store_);
  EXPECT_EQ(none.status, 1) << none.output;
  EXPECT_NE(none.output.find("No archive of the store main in " + folder + " verifies"),
            std::string::npos)
      << none.output;
}

// An archive given as a folder goes into it under a new name; options are read in
// either form; a failure line begins with the date and says what to do.
TEST_F(ZebBackup, AFolderGivenAsTheArchiveTakesANewName) {
  std::string folder = temp_.path() + "/elsewhere";
  fs::create_directories(folder);
  ToolResult taken = Backup("--wait=5 " + store_ + " " + folder + "/");
  ASSERT_EQ(taken.status, 0) << taken.output;
  std::vector<fs::path> made;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    made.push_back(entry.path());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].filename().string().rfind("main-", 0), 0u) << made[0];
  EXPECT_EQ(made[0].extension(), ".zst");

  ToolResult missing = Backup(store_ + "x");
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_EQ(
      testing_support::AfterBackupDate(missing.output).rfind(store_ + "x is no store directory", 0),
      0u)
      << missing.output;
  struct Wrong {
    std::string arguments;
    const char* said;
  } wrongs[] = {
      {"--keep " + store_, "--keep needs a number of 1 or more"},
      {"--keep=0 " + store_, "--keep needs a number of 1 or more"},
      {"--bogus " + store_, "unknown option --bogus"},
      {"--verify " + archive_ + " --restore " + archive_ + " " + store_, "usage: zeb-backup"},
      {"--keep 2 --status " + store_, "usage: zeb-backup"},
  };
  for (const Wrong& wrong : wrongs) {
    ToolResult refused = Backup(wrong.arguments);
    EXPECT_EQ(refused.status, 2) << wrong.arguments << ": " << refused.output;
    EXPECT_NE(refused.output.find(wrong.said), std::string::npos) << refused.output;
  }
}

}  // namespace

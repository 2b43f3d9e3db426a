// zeb-backup --restore over a store, stopped or failed at each of its file steps,
// and fed archives made to harm: the store ends as it was or as the archive holds
// it, never a mix, once the next restore, backup or station start has settled it;
// a crafted archive is refused before a byte of the store is written.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/restore_journal.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/store_entries.h"
#include "tests/support/temp_store.h"
#include "tools/backup/archive.h"
#include "tools/backup/verify.h"

namespace {

namespace fs = std::filesystem;
namespace backup = tools::backup;
using testing_support::RunTool;
using testing_support::ScopedEnv;
using testing_support::ToolResult;

using testing_support::FileBytes;
using testing_support::StoreEntries;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> ArchiveFiles(const std::string& archive) {
  std::string scratch;
  EXPECT_TRUE(backup::MakeScratchDirectory(archive, &scratch).ok());
  backup::Manifest manifest;
  platform::Status status = backup::ExtractArchive(archive, true, scratch, &manifest);
  EXPECT_TRUE(status.ok()) << status.message();
  std::map<std::string, std::string> files = StoreEntries(scratch);
  fs::remove_all(scratch);
  return files;
}

// An archive of members as given, in order: a name and its bytes, or with zeros
// set, that many zero bytes (written a piece at a time).
struct Member {
  std::string name;
  std::string bytes;
  uint64_t zeros = 0;
};

void WriteRawArchive(const std::string& path, const std::vector<Member>& members) {
  struct archive* out = archive_write_new();
  archive_write_add_filter_zstd(out);
  archive_write_set_format_pax_restricted(out);
  ASSERT_EQ(archive_write_open_filename(out, path.c_str()), ARCHIVE_OK);
  std::string piece(1 << 20, '\0');
  for (const Member& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.zeros + member.bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0660);
    ASSERT_EQ(archive_write_header(out, entry), ARCHIVE_OK);
    archive_entry_free(entry);
    archive_write_data(out, member.bytes.data(), member.bytes.size());
    for (uint64_t done = 0; done < member.zeros; done += piece.size()) {
      archive_write_data(out, piece.data(), std::min<uint64_t>(piece.size(), member.zeros - done));
    }
  }
  archive_write_close(out);
  archive_write_free(out);
}

class Restore : public testing::Test {
 protected:
  void SetUp() override {
    // The store as it is (20 customers) and an archive of another (5 customers):
    // every file of the two differs or has another length.
    ToolResult made = RunTool("zeb-setup", "--demo --customers 20 " + pristine_);
    ASSERT_EQ(made.status, 0) << made.output;
    made = RunTool("zeb-setup", "--demo --customers 5 " + temp_.path() + "/other");
    ASSERT_EQ(made.status, 0) << made.output;
    ToolResult taken = RunTool("zeb-backup", temp_.path() + "/other " + archive_);
    ASSERT_EQ(taken.status, 0) << taken.output;
    restored_ = ArchiveFiles(archive_);
    ASSERT_FALSE(restored_.empty());
  }

  // A fresh copy of the store as it is.
  void FreshStore() const {
    fs::remove_all(store_);
    fs::copy(pristine_, store_, fs::copy_options::recursive);
  }

  // Whether the store holds the files it had before, or every file of the archive
  // and its other files as they were.
  std::string StateOfStore() const {
    std::map<std::string, std::string> now = StoreEntries(store_);
    std::map<std::string, std::string> before = StoreEntries(pristine_);
    if (now == before) return "as it was";
    std::map<std::string, std::string> after = before;
    for (const auto& [name, sum] : restored_) after[name] = sum;
    if (now == after) return "restored";
    std::string mixed = "mixed:";
    for (const auto& [name, sum] : now) {
      if (before.count(name) == 0 || before.at(name) != sum) mixed += " " + name;
    }
    return mixed;
  }

  ToolResult RestoreAtStep(const char* setting, int step) const {
    ScopedEnv program("ZEB_STEP_PROGRAM", "zeb-backup");
    ScopedEnv preload("LD_PRELOAD", ZEB_STEP_FAULTS);
    ScopedEnv asan("ASAN_OPTIONS", "verify_asan_link_order=0");
    ScopedEnv at(setting, std::to_string(step));
    ScopedEnv count("ZEB_STEP_COUNT", temp_.path() + "/steps");
    return RunTool("zeb-backup", "--restore " + archive_ + " " + store_);
  }

  int StepsOfARestore() const {
    FreshStore();
    ToolResult whole = RestoreAtStep("ZEB_STEP_KILL", 0);
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_EQ(StateOfStore(), "restored");
    return std::stoi(FileBytes(temp_.path() + "/steps"));
  }

  testing_support::TempStore temp_;
  std::string pristine_ = temp_.path() + "/pristine";
  std::string store_ = temp_.path() + "/main";
  std::string archive_ = temp_.path() + "/other.tar.zst";
  std::map<std::string, std::string> restored_;
};

TEST_F(Restore, StoppedAtAnyStepItIsFinishedOrUndoneByTheNext) {
  int steps = StepsOfARestore();
  ASSERT_GT(steps, 20);
  int finished = 0;
  int mid_move = 0;  // a step at which the store holds files of both
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    FreshStore();
    ToolResult killed = RestoreAtStep("ZEB_STEP_KILL", step);
    EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.output;
    if (mid_move == 0 && StateOfStore().rfind("mixed", 0) == 0 &&
        fs::exists(store_ + "/.restore/journal")) {
      mid_move = step;
    }
    std::string done;
    platform::Status settled = platform::SettleRestore(store_, &done);
    ASSERT_TRUE(settled.ok()) << settled.message();
    std::string state = StateOfStore();
    EXPECT_TRUE(state == "as it was" || state == "restored") << state;
    if (state == "restored") ++finished;
    EXPECT_FALSE(fs::exists(store_ + "/.restore"));
  }
  // The moves are stopped too, not only the reading before them.
  EXPECT_GT(finished, 5);

  // The next backup settles what was left first, and says so.
  ASSERT_GT(mid_move, 0);
  FreshStore();
  RestoreAtStep("ZEB_STEP_KILL", mid_move);
  ToolResult backed_up = RunTool("zeb-backup", store_ + " " + temp_.path() + "/after.tar.zst");
  ASSERT_EQ(backed_up.status, 0) << backed_up.output;
  EXPECT_NE(backed_up.output.find("that was stopped while it put its files in place was finished"),
            std::string::npos)
      << backed_up.output;
  EXPECT_EQ(StateOfStore(), "restored");
  EXPECT_EQ(ArchiveFiles(temp_.path() + "/after.tar.zst"), restored_);
}

TEST_F(Restore, FailingAtAnyStepItSaysSoAndTheStoreIsAsItWas) {
  int steps = StepsOfARestore();
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("failed at step " + std::to_string(step));
    FreshStore();
    ToolResult failed = RestoreAtStep("ZEB_STEP_FAIL", step);
    if (failed.status == 0) {
      // Only the tidying up after the check failed: the store is restored.
      EXPECT_NE(failed.output.find("removes it"), std::string::npos) << failed.output;
    } else {
      EXPECT_EQ(failed.status, 1) << failed.output;
      EXPECT_NE(failed.output.find("Input/output error"), std::string::npos) << failed.output;
      EXPECT_NE(failed.output.find("Nothing was restored"), std::string::npos) << failed.output;
    }
    ASSERT_TRUE(platform::SettleRestore(store_).ok());
    EXPECT_EQ(StateOfStore(), failed.status == 0 ? "restored" : "as it was");
  }
}

// A station starting while a restore moves files is refused, naming it.
TEST_F(Restore, ARestoreUnderWayKeepsOthersOut) {
  FreshStore();
  platform::RestoreJournal journal;
  std::string settled;
  ASSERT_TRUE(journal.Begin(store_, &settled).ok());
  ToolResult other = RunTool("zeb-backup", "--restore " + archive_ + " " + store_);
  EXPECT_EQ(other.status, 1) << other.output;
  EXPECT_NE(other.output.find("a restore (process " + std::to_string(getpid()) +
                              ") is putting the files of " + store_ + " in place"),
            std::string::npos)
      << other.output;
  EXPECT_TRUE(journal.Finish().ok());
  EXPECT_EQ(StateOfStore(), "as it was");
}

// Archives made to harm, refused by --verify and by a restore over the store or
// into a new directory before a byte of either is written.
TEST_F(Restore, CraftedArchivesAreRefusedBeforeAByteIsWritten) {
  FreshStore();
  std::string scratch;
  ASSERT_TRUE(backup::MakeScratchDirectory("the test", &scratch).ok());
  backup::Manifest manifest;
  ASSERT_TRUE(backup::ExtractArchive(archive_, true, scratch, &manifest).ok());
  std::vector<backup::FileCopy> files;
  for (const backup::ManifestEntry& entry : manifest.files) {
    files.push_back({entry.name, FileBytes(scratch + "/" + entry.name)});
  }
  fs::remove_all(scratch);
  std::vector<Member> listed;
  for (const backup::FileCopy& file : files) listed.push_back({"store/" + file.name, file.bytes});
  auto with_manifest = [&](const backup::Manifest& chosen, std::vector<Member> members) {
    members.insert(members.begin(), {"manifest.txt", backup::EncodeManifest(chosen)});
    return members;
  };

  // The customer master cut short, its manifest line made to match.
  std::vector<backup::FileCopy> cut = files;
  for (backup::FileCopy& file : cut) {
    if (file.name == "ZbCust.Mas") file.bytes.resize(file.bytes.size() / 2);
  }
  backup::Manifest cut_manifest = backup::ManifestOf(cut);
  cut_manifest.store = manifest.store;
  cut_manifest.taken = manifest.taken;
  std::string cut_path = temp_.path() + "/cut.tar.zst";
  ASSERT_TRUE(backup::WriteArchive(cut_path, cut_manifest, cut).ok());

  std::vector<Member> oversized = with_manifest(manifest, listed);
  for (Member& member : oversized) {
    if (member.name == "store/ZbCust.Mas") member = {member.name, "", uint64_t{1} << 30};
  }
  std::vector<Member> planted = with_manifest(manifest, listed);
  planted.insert(planted.begin() + 3, {"store/\x1b]0;owned\x07", std::string(100, 'x')});

  struct Case {
    const char* what;
    std::string path;
    std::vector<Member> members;  // empty: the path is written already
    std::string named;            // what the refusal must say
  } cases[] = {
      {"a data file cut short, its manifest recomputed", cut_path, {}, "ZbCust.IDX: key 1 \""},
      {"a member longer than the manifest lists", temp_.path() + "/oversized.tar.zst", oversized,
       "ZbCust.Mas holds 1073741824 bytes where the manifest says"},
      {"an unlisted member with control bytes in its name", temp_.path() + "/planted.tar.zst",
       planted, "it holds \\x1b]0;owned\\x07, which its manifest does not list"},
  };
  std::map<std::string, std::string> before = StoreEntries(store_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.members.empty()) WriteRawArchive(c.path, c.members);
    ToolResult verified = RunTool("zeb-backup", "--verify " + c.path);
    EXPECT_EQ(verified.status, 1) << verified.output;
    EXPECT_NE(verified.output.find(c.named), std::string::npos) << verified.output;
    EXPECT_EQ(verified.output.find('\x1b'), std::string::npos) << verified.output;
    ToolResult over = RunTool("zeb-backup", "--restore " + c.path + " " + store_);
    EXPECT_EQ(over.status, 1) << over.output;
    EXPECT_NE(over.output.find(c.named), std::string::npos) << over.output;
    EXPECT_NE(over.output.find("Nothing was restored"), std::string::npos) << over.output;
    EXPECT_EQ(StoreEntries(store_), before);
    std::string target = temp_.path() + "/new";
    ToolResult into_new = RunTool("zeb-backup", "--restore " + c.path + " " + target);
    EXPECT_EQ(into_new.status, 1) << into_new.output;
    EXPECT_FALSE(fs::exists(target));
  }
}

// A link in the store, to a file only the administrator may read, is never copied
// into an archive nor written through by a restore.
TEST_F(Restore, NoStoreFileIsReadOrWrittenThroughALink) {
  FreshStore();
  std::string secret = temp_.path() + "/id_ed25519";
  WriteFile(secret, "the administrator's key");
  fs::remove(store_ + "/ZbTran.IDX");
  fs::create_symlink(secret, store_ + "/ZbTran.IDX");
  std::string archive = temp_.path() + "/linked.tar.zst";
  ToolResult taken = RunTool("zeb-backup", store_ + " " + archive);
  EXPECT_EQ(taken.status, 1) << taken.output;
  EXPECT_NE(taken.output.find(store_ + "/ZbTran.IDX is a link"), std::string::npos) << taken.output;
  EXPECT_FALSE(fs::exists(archive));

  ToolResult restored = RunTool("zeb-backup", "--restore " + archive_ + " " + store_);
  EXPECT_EQ(restored.status, 1) << restored.output;
  EXPECT_NE(restored.output.find(store_ + "/ZbTran.IDX is a link"), std::string::npos)
      << restored.output;
  EXPECT_EQ(FileBytes(secret), "the administrator's key");
  EXPECT_TRUE(fs::is_symlink(store_ + "/ZbTran.IDX"));
  EXPECT_FALSE(fs::exists(store_ + "/.restore"));
}

}  // namespace

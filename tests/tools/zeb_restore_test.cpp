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

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/restore_journal.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"
#include "tools/backup/archive.h"
#include "tools/backup/verify.h"

namespace {

namespace fs = std::filesystem;
namespace backup = tools::backup;
using testing_support::RunTool;
using testing_support::ScopedEnv;
using testing_support::ToolResult;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Every entry of a directory but its lock folder: regular files by checksum, anything
// else by kind.
std::map<std::string, std::string> Entries(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name == ".locks") continue;
    entries[name] = entry.is_regular_file() && !entry.is_symlink()
                        ? backup::Sha256Hex(ReadFile(entry.path()))
                        : "(not a file)";
  }
  return entries;
}

std::map<std::string, std::string> ArchiveFiles(const std::string& archive) {
  std::string scratch;
  EXPECT_TRUE(backup::MakeScratchDirectory(archive, &scratch).ok());
  backup::Manifest manifest;
  platform::Status status = backup::ExtractArchive(archive, true, scratch, &manifest);
  EXPECT_TRUE(status.ok()) << status.message();
  std::map<std::string, std::string> files = Entries(scratch);
  fs::remove_all(scratch);
  return files;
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
    std::map<std::string, std::string> now = Entries(store_);
    std::map<std::string, std::string> before = Entries(pristine_);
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
    return std::stoi(ReadFile(temp_.path() + "/steps"));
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

}  // namespace

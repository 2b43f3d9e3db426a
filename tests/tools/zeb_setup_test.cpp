// zeb-setup run as the installed program: the lock check of a directory, and a
// store made where the disk is full or read-only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/small_mount.h"
#include "tests/support/temp_store.h"

namespace {

using testing_support::ToolResult;

ToolResult RunSetup(const std::string& arguments) {
  return testing_support::RunTool("zeb-setup", arguments);
}

TEST(ZebSetup, CheckLocksSaysWhetherTheDirectoryKeepsLocks) {
  testing_support::TempStore store;
  ToolResult held = RunSetup("--check-locks " + store.path());
  EXPECT_EQ(held.status, 0) << held.output;
  EXPECT_EQ(held.output.rfind("Locks hold in " + store.path() + " (file system ", 0), 0u)
      << held.output;
  // What one machine cannot see, and the check that can.
  EXPECT_NE(held.output.find("it cannot see whether another machine reads what this one wrote "
                             "under a lock"),
            std::string::npos);
  EXPECT_NE(held.output.find("Run zeb-setup --check-shared DIR on two machines at the same time"),
            std::string::npos);

  ToolResult missing = RunSetup("--check-locks " + store.path() + "/missing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "zeb-setup: " + store.path() + "/missing is not a directory\n");
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Every size of disk the demo does not fit on runs out at another step (the
// configuration files, the data files, the index kit's inserts, the settings
// files): each ends with a message that says the disk is full, and what was made
// is taken away again, the administrator's own file left as it was.
TEST(ZebSetup, DemoOnAFullDiskSaysSoAndLeavesNothingHalfMade) {
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(8, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  int failures = 0;
  for (int kilobytes = 8;; kilobytes += 12) {
    SCOPED_TRACE(kilobytes);
    ASSERT_TRUE(disk.Mount(kilobytes, &why)) << why;
    std::FILE* own = std::fopen((disk.path() + "/README").c_str(), "w");
    ASSERT_NE(own, nullptr);
    std::fclose(own);
    ToolResult made = RunSetup("--demo " + disk.path() + "/store");
    if (made.status == 0) break;
    ++failures;
    EXPECT_EQ(made.status, 1) << made.output;
    EXPECT_NE(made.output.find("No space left on device"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("; nothing of the new store is left in " + disk.path() + "/store"),
              std::string::npos)
        << made.output;
    EXPECT_EQ(NamesIn(disk.path()), std::vector<std::string>{"README"});
    // Into the directory itself, which holds a file already: only that file stays.
    made = RunSetup("--demo " + disk.path());
    EXPECT_EQ(made.status, 1) << made.output;
    EXPECT_EQ(NamesIn(disk.path()), std::vector<std::string>{"README"});
    ASSERT_LT(kilobytes, 2000) << "the demo never fitted";
  }
  EXPECT_GE(failures, 10);
}

TEST(ZebSetup, StoreOnReadOnlyMediaIsRefusedInWords) {
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(64, &why) || !disk.MakeReadOnly(&why)) {
    GTEST_SKIP() << "skipped: cannot mount a small read-only file system: " << why;
  }
  for (const std::string& directory : {disk.path(), disk.path() + "/store"}) {
    ToolResult made = RunSetup("--demo " + directory);
    EXPECT_EQ(made.status, 1) << made.output;
    EXPECT_NE(made.output.find("Read-only file system"), std::string::npos) << made.output;
  }
  EXPECT_TRUE(NamesIn(disk.path()).empty());
}

}  // namespace

// zeb-setup run as the installed program: the lock check of a directory, and a
// store made where the disk is full or read-only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/store_format.h"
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

const char kUsage[] =
    "usage: zeb-setup [--demo] [--stations N] [--customers N] [--single] [--group NAME] DIR\n"
    "       zeb-setup --check-locks DIR\n"
    "       zeb-setup --check-shared DIR\n";

// The arguments as the administrator types them: what each gives, and that only a
// whole, valid line makes a store. {dir} stands for a new directory in the test's own.
TEST(ZebSetup, ArgumentsAreCheckedBeforeAnythingIsMade) {
  struct Case {
    const char* arguments;
    const char* input;  // standard input: the passwords of a new store
    int status;
    const char* output;
    bool made;
  };
  const Case cases[] = {
      {"", "", 2, kUsage, false},
      {"--demo", "", 2, kUsage, false},
      {"--unknown {dir}", "", 2, kUsage, false},
      {"{dir} {dir}-2", "", 2, kUsage, false},
      {"--stations", "", 2, "zeb-setup: --stations needs a number\n", false},
      {"--stations x {dir}", "", 2, "zeb-setup: --stations needs a number\n", false},
      {"--stations 0 {dir}", "", 2, "zeb-setup: --stations needs a number\n", false},
      {"--stations 21 --demo {dir}", "", 1,
       "zeb-setup: The number of stations must be from 1 to 20\n", false},
      {"--demo --customers 3x {dir}", "", 2, "zeb-setup: --customers needs a number\n", false},
      {"--customers 5 {dir}", "", 2, "zeb-setup: --customers is for the demo store (--demo)\n",
       false},
      {"--demo --customers 32767 {dir}", "", 1,
       "zeb-setup: The number of demo customers must be from 1 to 32766\n", false},
      {"{dir} --group", "", 2, "zeb-setup: --group needs a group name\n", false},
      {"{dir}", "", 1, "zeb-setup: a new store needs a manager and a comptroller password\n",
       false},
      {"{dir}", "manager\n", 1,
       "zeb-setup: a new store needs a manager and a comptroller password\n", false},
      {"{dir}", "toolongpassword\nowner\n", 1,
       "zeb-setup: A password has 1 to 8 characters (letters, digits, no comma or quote)\n", false},
      {"{dir}", "manager\nowner\n", 0, "Store created in {dir}\n", true},
      {"--demo --stations=2 {dir}", "", 0, "Store created in {dir}\n", true},
      {"--demo --stations 5 --single --customers 4 {dir}", "", 0, "Store created in {dir}\n", true},
  };
  testing_support::TempStore scratch;
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string directory = scratch.path() + "/store" + std::to_string(++made);
    auto with_directory = [&directory](std::string text) {
      for (size_t at; (at = text.find("{dir}")) != std::string::npos;) {
        text.replace(at, 5, directory);
      }
      return text;
    };
    std::string input = scratch.path() + "/input";
    scratch.Write("input", c.input);
    ToolResult result = RunSetup(with_directory(c.arguments) + " <" + input);
    EXPECT_EQ(result.status, c.status);
    std::string output = result.output;
    // The password prompts, when standard input is no terminal, come before the rest.
    for (const char* prompt : {"Manager password: ", "Comptroller password: "}) {
      size_t at = output.find(prompt);
      if (at != std::string::npos) output.erase(at, std::string(prompt).size());
    }
    EXPECT_EQ(output, with_directory(c.output));
    EXPECT_EQ(std::filesystem::exists(directory + "/" + data::store::kFileTableFile), c.made);
  }
  // The last line's options reached the store: its station count, the marker of a
  // machine without the network.
  std::string last = scratch.path() + "/store" + std::to_string(made);
  EXPECT_TRUE(std::filesystem::exists(last + "/" + data::store::kSingleMachineMarker));
  EXPECT_EQ(
      scratch.Read("store" + std::to_string(made) + "/" + data::store::kStationFile).rfind("5,", 0),
      0u);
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

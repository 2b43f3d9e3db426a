// zeb-setup run as the installed program: the lock check of a directory.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_tool.h"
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

  ToolResult missing = RunSetup("--check-locks " + store.path() + "/missing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "zeb-setup: " + store.path() + "/missing is not a directory\n");
}

}  // namespace

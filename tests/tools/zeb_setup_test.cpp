// zeb-setup run as the installed program: the lock check of a directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_store.h"

namespace {

struct Result {
  int status;
  std::string output;  // standard output and error
};

Result RunSetup(const std::string& arguments) {
  std::string command = std::string(ZEB_BIN_DIR) + "/zeb-setup " + arguments + " 2>&1";
  Result result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) result.output += buffer;
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(ZebSetup, CheckLocksSaysWhetherTheDirectoryKeepsLocks) {
  testing_support::TempStore store;
  Result held = RunSetup("--check-locks " + store.path());
  EXPECT_EQ(held.status, 0) << held.output;
  EXPECT_EQ(held.output.rfind("Locks hold in " + store.path() + " (file system ", 0), 0u)
      << held.output;
  // What one machine cannot see, and the check that can.
  EXPECT_NE(held.output.find("it cannot see whether another machine reads what this one wrote "
                             "under a lock"),
            std::string::npos);
  EXPECT_NE(held.output.find("Run zeb-setup --check-shared DIR on two machines at the same time"),
            std::string::npos);

  Result missing = RunSetup("--check-locks " + store.path() + "/missing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "zeb-setup: " + store.path() + "/missing is not a directory\n");
}

}  // namespace

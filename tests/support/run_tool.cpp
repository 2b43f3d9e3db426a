/*
 * Runs a tool from ZEB_BIN_DIR through the shell and gathers its merged output and exit status.
 */
#include "tests/support/run_tool.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

ToolResult RunTool(const std::string& tool, const std::string& arguments) {
  std::string command = std::string(ZEB_BIN_DIR) + "/" + tool + " " + arguments + " 2>&1";
  ToolResult result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) result.output += buffer;
  int status = pclose(pipe);
  // pclose returns a wait status, not the exit code: on Linux exit code 3 arrives as 768.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support

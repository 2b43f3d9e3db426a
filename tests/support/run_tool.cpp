/*
 * Runs a command line through popen and gathers its output and exit status in a ToolResult;
 * RunTool only builds the path under ZEB_BIN_DIR and hands over to RunCommand.
 */
#include "tests/support/run_tool.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>

namespace testing_support {

ToolResult RunTool(const std::string& tool, const std::string& arguments) {
  return RunCommand(std::string(ZEB_BIN_DIR) + "/" + tool + " " + arguments);
}

ToolResult RunCommand(const std::string& command) {
  ToolResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) result.output += buffer;
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string AfterBackupDate(const std::string& line) {
  // A 0 in shape matches any digit, other characters match themselves. A line of just these 33
  // characters also gives an empty string.
  const std::string shape = "zeb-backup: 0000-00-00 00:00:00: ";
  if (line.size() < shape.size()) return "";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
      return "";
  }
  return line.substr(shape.size());
}

}  // namespace testing_support

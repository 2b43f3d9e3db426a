// Runs one of the suite's installed tools (build/bin) through the shell, for tests
// of the tools as the administrator uses them.
#pragma once

#include <string>

namespace testing_support {

struct ToolResult {
  int status;          // the exit status; -1 when the tool did not end by itself
  std::string output;  // standard output and error together
};

// arguments are given to the shell as they stand (quote what needs it).
ToolResult RunTool(const std::string& tool, const std::string& arguments);
// Any command line, through the shell, its standard error with its output.
ToolResult RunCommand(const std::string& command);

// What a failure line of zeb-backup says after its date ("zeb-backup: YYYY-MM-DD
// HH:MM:SS: ..."); empty when it does not begin so.
std::string AfterBackupDate(const std::string& line);

}  // namespace testing_support

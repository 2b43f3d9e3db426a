// Progress of a long step, for a person at a terminal: one line on standard error
// rewritten in place ("Writing: 12 of 31 files, 5.2 of 18.0 MB"), shown only once
// the step has taken longer than a moment, and never when standard error is not a
// terminal (cron, a pipe, the tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tools::backup {

class Progress {
 public:
  Progress(std::string what, size_t files, uint64_t bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void FileDone(uint64_t bytes);
  // Ends the line, if one was shown.
  void Finish();

 private:
  void Show();
  std::string what_;
  size_t files_total_;
  uint64_t bytes_total_;
  size_t files_ = 0;
  uint64_t bytes_ = 0;
  bool on_terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace tools::backup

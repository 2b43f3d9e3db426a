/*
 * Counts finished files and bytes and redraws one line on standard error from those totals, at a
 * limited rate, until the line is ended by a call or by destruction.
 */
#include "tools/backup/progress.h"

#include <cstdio>

#include "platform/locks/lock_holder.h"

namespace tools::backup {
namespace {

constexpr std::chrono::milliseconds kMoment(500);
constexpr std::chrono::milliseconds kRefresh(100);

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

Progress::Progress(std::string what, size_t files, uint64_t bytes)
    : what_(std::move(what)),
      files_total_(files),
      bytes_total_(bytes),
      on_terminal_(platform::IsTerminal(2)),
      started_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  Finish();
}

void Progress::FileDone(uint64_t bytes) {
  ++files_;
  bytes_ += bytes;
  if (!on_terminal_) return;
  auto now = std::chrono::steady_clock::now();
  // Files done at 490, 510 and 560 ms draw only at 510: the first is too early, the last within
  // 100 ms of a draw.
  if (now - started_ < kMoment || (shown_ && now - last_shown_ < kRefresh)) return;
  last_shown_ = now;
  Show();
}

void Progress::Show() {
  std::fprintf(stderr, "\r%s: %zu of %zu files, %s of %s MB  ", what_.c_str(), files_, files_total_,
               Megabytes(bytes_).c_str(), Megabytes(bytes_total_).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Finish() {
  if (!shown_) return;
  // Draws once more, since the rate limit may have kept back the last files counted.
  Show();
  std::fputc('\n', stderr);
  shown_ = false;
}

}  // namespace tools::backup

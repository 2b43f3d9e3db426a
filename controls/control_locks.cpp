#include "controls/control_locks.h"

#include <chrono>
#include <thread>

#include "services/network.h"

namespace controls {
namespace {

constexpr int kSettingsRecord = 1;
constexpr int kWholeFile = 0;
// A lock that cannot be taken at all (its lock folder unusable for a moment) is
// asked for again after this long, never in a tight loop.
constexpr std::chrono::milliseconds kRetryPause(100);

}  // namespace

bool LockSettingsFile(const std::string& path) {
  services::LogRecord(path, kSettingsRecord);
  if (services::LockLoggedSet(services::LockWait::kAllOrNone)) return true;
  ReleaseSettingsFile(path);
  return false;
}

void ReleaseSettingsFile(const std::string& path) {
  services::ClearLoggedSet();
  services::TakeFileOutOfLog(path);
}

void LockTransactions(const std::string& department_path, const std::function<void()>& on_wait) {
  services::ClearLoggedSet();
  services::LogRecord(department_path, kWholeFile);
  if (services::LockLoggedSet(services::LockWait::kAllOrNone)) return;
  on_wait();
  while (!services::LockLoggedSet(services::LockWait::kUntilGranted)) {
    std::this_thread::sleep_for(kRetryPause);
  }
}

void ReleaseTransactions(const std::string& department_path) {
  services::ClearRecord(department_path, kWholeFile);
}

}  // namespace controls

/*
 * Each lock is taken in two steps: the record is entered in the station's log, then the whole
 * logged set is asked for at once, so what is logged beforehand decides what gets locked.
 */
#include "controls/control_locks.h"

#include "services/network.h"

namespace controls {
namespace {

constexpr int kSettingsRecord = 1;
constexpr int kWholeFile = 0;

}  // namespace

platform::Status LockSettingsFile(const std::string& path, bool* granted) {
  services::LogRecord(path, kSettingsRecord);
  platform::Status status = services::LockLoggedSet(services::LockWait::kAllOrNone, granted);
  // A refusal or a failure also undoes the LogRecord above, so no later LockLoggedSet asks for
  // this record again.
  if (!status.ok() || !*granted) ReleaseSettingsFile(path);
  return status;
}

void ReleaseSettingsFile(const std::string& path) {
  services::ClearLoggedSet();
  services::TakeFileOutOfLog(path);
}

platform::Status LockTransactions(const std::string& department_path,
                                  const std::function<void()>& on_wait) {
  services::ClearLoggedSet();
  services::LogRecord(department_path, kWholeFile);
  bool granted = false;
  platform::Status status = services::LockLoggedSet(services::LockWait::kAllOrNone, &granted);
  if (status.ok() && !granted) {
    on_wait();
    // The record is still logged from the first try, so the wait needs no second LogRecord.
    status = services::LockLoggedSet(services::LockWait::kUntilGranted, &granted);
  }
  if (!status.ok()) services::ClearLoggedSet();
  return status;
}

void ReleaseTransactions(const std::string& department_path) {
  services::ClearRecord(department_path, kWholeFile);
}

}  // namespace controls

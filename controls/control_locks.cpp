/*
 * Both kinds of lock follow one path: a record is logged, then the logged set is locked as a
 * whole. A settings file is tried once; the transaction lock is tried once, then waited for.
 */
#include "controls/control_locks.h"

#include "services/network.h"

namespace controls {
namespace {

constexpr int kSettingsRecord = 1;
constexpr int kWholeFile = 0;

const char kLostAdvice[] =
    ". Leave this screen and open it again to see what another station saved.";

}  // namespace

platform::Status LockSettingsFile(const std::string& path, bool* granted) {
  services::LogRecord(path, kSettingsRecord);
  platform::Status status = services::LockLoggedSet(services::LockWait::kAllOrNone, granted);
  // Refusal and failure both undo the logging above, so a caller releases only after a grant.
  if (!status.ok() || !*granted) ReleaseSettingsFile(path);
  return status;
}

platform::Status VerifySettingsFile() {
  platform::Status held = services::VerifyLoggedSet();
  if (held.ok()) return held;
  return platform::Status::OfKind(held.kind(), held.message() + kLostAdvice);
}

void ReleaseSettingsFile(const std::string& path) {
  services::ClearLoggedSet();
  services::TakeFileOutOfLog(path);
}

platform::Status LockTransactions(const std::string& department_path,
                                  const std::function<void()>& on_wait) {
  // The lock call covers the whole logged set, so earlier entries are cleared first.
  services::ClearLoggedSet();
  services::LogRecord(department_path, kWholeFile);
  bool granted = false;
  platform::Status status = services::LockLoggedSet(services::LockWait::kAllOrNone, &granted);
  // An error skips the wait; only a refusal calls on_wait, before the call that blocks.
  if (status.ok() && !granted) {
    on_wait();
    status = services::LockLoggedSet(services::LockWait::kUntilGranted, &granted);
  }
  if (!status.ok()) services::ClearLoggedSet();
  return status;
}

void ReleaseTransactions(const std::string& department_path) {
  services::ClearRecord(department_path, kWholeFile);
}

}  // namespace controls

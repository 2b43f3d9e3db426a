/*
 * Keeps the set of record locks a station wants and takes, checks and releases them together. A
 * path is brought to a fixed-width form, then to a logical record name, then to a lock file name,
 * so different spellings of one file meet in the same lock. Records are logged first, which takes
 * no lock; LockLoggedSet then asks for the whole set, VerifyLoggedSet checks that it is still
 * held, and the clearing routines release it. Off the network nothing is logged and locking
 * reports success.
 */
#include "services/network.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "base/byte_order.h"
#include "platform/files/dos_path.h"
#include "platform/locks/locks.h"
#include "platform/program/program.h"
#include "platform/program/system_log.h"
#include "platform/settings/settings.h"
#include "services/text.h"

namespace services {
namespace {

// A name the server would refuse: the message goes on a cleared screen, where the
// console writes it, and the program ends.
[[noreturn]] void BadName(const std::string& message) {
  platform::FatalError(message);
}

// The logical records this station has logged: lock name -> the path of the file,
// which a lock that fails is reported by.
std::map<platform::LockName, std::string>& StationLog() {
  // One map for the whole process, created at first use; its keys are unique, so a lock is asked
  // for once however often it is logged.
  static std::map<platform::LockName, std::string> log;
  return log;
}

// Lock file of a logical record name: readable, and safe as a file name.
// Two upper-case hexadecimal digits of a byte.
std::string HexByte(unsigned byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[(byte >> 4) & 15], kHex[byte & 15]};
}

platform::LockName LockOf(const std::string& record_name) {
  platform::LockName lock;
  std::string directory;
  // Character 1 is the drive letter, after the leading control byte. A drive without a directory
  // falls back to the current one.
  if (!platform::DriveDirectory(record_name[1], &directory).ok()) directory = ".";
  lock.directory = directory;
  // Starts at 1 to leave out the control byte. Record 5 of C:CUST.DAT becomes
  // CCUST____DAT0500.lck.
  for (size_t i = 1; i < record_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(record_name[i]);
    if (std::isalnum(c) || c == '$' || c == '-') {
      lock.name.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      lock.name.push_back('_');
    } else {
      lock.name += "%" + HexByte(c);
    }
  }
  lock.name += ".lck";
  return lock;
}

}  // namespace

int ConnectionNumber() {
  int connection = 0;
  platform::Status status = platform::ConnectionNumber(&connection);
  if (!status.ok()) platform::FatalError(status.message());
  return connection;
}

std::string GetStationNumber() {
  // Only the low byte is shown: connection 26 gives "1A".
  return HexByte(static_cast<unsigned>(ConnectionNumber()));
}

void MakeFcbName(std::string& path) {
  std::string given = path;
  path = TrimBlanks(path);
  if (path.size() < 2) BadName("Bad Length FCB Passed In >" + given);
  path = UpperCase(path);
  if (path.find(':') == std::string::npos)
    path = std::string(1, platform::CurrentDrive()) + ":" + path;
  // Guarantees that the search for the dot below succeeds.
  if (path.find('.') == std::string::npos) path += ".   ";
  size_t dot = path.find('.');
  std::string extension = path.substr(dot + 1, 3);
  extension.resize(3, ' ');
  // Pads or cuts drive and name to 10 characters, so the dot is at index 10 and the extension at
  // 11, where FileControlBlock reads them. With C: as current drive, "cust.d" becomes "C:CUST
  // .D  ".
  path = (path.substr(0, dot) + std::string(10, ' ')).substr(0, 10) + "." + extension;
  // A blank here means that there was no name after the drive, as in "C:" or "C:.DAT".
  if (path[2] == ' ') BadName("Illegal FCB Passed In >" + path);
}

std::string FileControlBlock(std::string path) {
  MakeFcbName(path);
  std::string block(38, '\0');
  // Drive A is 1, B is 2; LogicalRecordName adds 0x40 to get the letter back.
  block[0] = static_cast<char>(path[0] - 'A' + 1);
  std::string name = path.substr(2, 8) + path.substr(11, 3);
  // An underscore and a blank in a name therefore lead to the same lock.
  std::replace(name.begin(), name.end(), '_', ' ');
  block.replace(1, 11, name);
  return block;
}

std::string LogicalRecordName(const std::string& path, int record) {
  std::string block = FileControlBlock(path);
  std::string name(1, '\x10');
  name.push_back(static_cast<char>(block[0] + 0x40));
  name += block.substr(1, 11);
  // The low byte comes first, so record 258 (0x0102) is written "0201".
  std::string number = base::Little16(static_cast<uint16_t>(record));
  for (char byte : number) name += HexByte(static_cast<unsigned char>(byte));
  return name;
}

platform::LockName RecordLock(const std::string& path, int record) {
  return LockOf(LogicalRecordName(path, record));
}

void TakeFileOutOfLog(std::string path) {
  MakeFcbName(path);
}

void LogRecord(const std::string& open_file, int record) {
  // A lock already in the log keeps the path it was first logged with.
  if (platform::OnNetwork()) StationLog().emplace(RecordLock(open_file, record), open_file);
}

platform::Status LockLoggedSet(LockWait wait, bool* granted) {
  *granted = true;
  if (!platform::OnNetwork()) return platform::Status::Ok();
  std::vector<platform::LockName> names;
  for (const auto& [lock, file] : StationLog()) names.push_back(lock);
  platform::LockName failed;
  platform::Status status =
      platform::HeldLocks().Lock(names, wait == LockWait::kUntilGranted, granted, &failed);
  // A refusal is not a failure: the status stays ok and only granted tells the caller, so both
  // must be tested.
  if (status.ok() && !*granted) {
    std::string files;
    for (const auto& [lock, file] : StationLog()) {
      files += (files.empty() ? "" : ", ") + platform::ShownPath(file);
    }
    platform::LogEvent(platform::LogLevel::kNotice, "lock refused: another station holds " + files);
  }
  if (status.ok()) return status;
  *granted = false;
  auto logged = StationLog().find(failed);
  // Falls back to the lock's own name when the failed lock is not in the log.
  std::string file =
      logged != StationLog().end() ? platform::ShownPath(logged->second) : failed.name;
  // The kind is kept, so a caller can still tell failures apart after the file has been added to
  // the message.
  platform::Status cannot =
      platform::Status::OfKind(status.kind(), "Cannot lock " + file + ": " + status.message());
  platform::LogEvent(platform::LogLevel::kError, cannot.message());
  return cannot;
}

platform::Status VerifyLoggedSet() {
  if (!platform::OnNetwork()) return platform::Status::Ok();
  for (const auto& [lock, file] : StationLog()) {
    platform::Status held = platform::HeldLocks().Verify(lock);
    if (held.ok()) continue;
    // The screen has little room: the system's reason goes to the log.
    platform::LogEvent(platform::LogLevel::kError,
                       "lock of " + platform::ShownPath(file) + " lost: " + held.message());
    // Stops at the first lock lost; the ones after it are not checked.
    return platform::Status::Lost(
        "The connection to the file server was lost, and with it the lock on " +
        platform::ShownPath(file));
  }
  return platform::Status::Ok();
}

void ClearRecord(const std::string& open_file, int record) {
  if (platform::OnNetwork()) {
    // Built the same way as in LogRecord, so another spelling of the path finds the same entry.
    platform::LockName lock = RecordLock(open_file, record);
    platform::HeldLocks().Unlock(lock);
    StationLog().erase(lock);
  }
}

void ClearLoggedSet() {
  for (const auto& [lock, file] : StationLog()) platform::HeldLocks().Unlock(lock);
  // Emptied only after the loop, which reads the names to unlock from this map.
  StationLog().clear();
}

}  // namespace services

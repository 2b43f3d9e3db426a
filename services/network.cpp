#include "services/network.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/locks.h"
#include "platform/program.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "services/text.h"

namespace services {
namespace {

constexpr int kPending = 9;
constexpr int kDone = 0;
constexpr int kRefused = 1;

// A name the server would refuse: the message goes on a cleared screen, where the
// console writes it, and the program ends.
[[noreturn]] void BadName(const std::string& message) {
  platform::Video().Clear();
  platform::FatalError(message);
}

// The logical records this station has logged, by lock name.
std::set<platform::LockName>& StationLog() {
  static std::set<platform::LockName> log;
  return log;
}

// Lock file of a logical record name: readable, and safe as a file name.
platform::LockName LockOf(const std::string& record_name) {
  platform::LockName lock;
  std::string directory;
  if (!platform::DriveDirectory(record_name[1], &directory).ok()) directory = ".";
  lock.directory = directory;
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 1; i < record_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(record_name[i]);
    if (std::isalnum(c) || c == '$' || c == '-') {
      lock.name.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      lock.name.push_back('_');
    } else {
      lock.name += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  lock.name += ".lck";
  return lock;
}

}  // namespace

void GetStationNumber(std::string& text) {
  int connection = 0;
  platform::Status status = platform::ConnectionNumber(&connection);
  if (!status.ok()) platform::FatalError(status.message());
  static const char kHex[] = "0123456789ABCDEF";
  if (text.size() < 2) text.resize(2, ' ');
  text[0] = kHex[(connection >> 4) & 15];
  text[1] = kHex[connection & 15];
}

void MakeFcbName(std::string& path) {
  std::string given = path;
  path = TrimBlanks(path);
  if (path.size() < 2) BadName("Bad Length FCB Passed In >" + given);
  path = UpperCase(path);
  if (path.find(':') == std::string::npos)
    path = std::string(1, platform::CurrentDrive()) + ":" + path;
  if (path.find('.') == std::string::npos) path += ".   ";
  size_t dot = path.find('.');
  std::string extension = path.substr(dot + 1, 3);
  extension.resize(3, ' ');
  path = (path.substr(0, dot) + std::string(10, ' ')).substr(0, 10) + "." + extension;
  if (path[2] == ' ') BadName("Illegal FCB Passed In >" + path);
}

std::string FileControlBlock(std::string path) {
  MakeFcbName(path);
  std::string block(38, '\0');
  block[0] = static_cast<char>(path[0] - 'A' + 1);
  std::string name = path.substr(2, 8) + path.substr(11, 3);
  std::replace(name.begin(), name.end(), '_', ' ');
  block.replace(1, 11, name);
  return block;
}

std::string LogicalRecordName(const std::string& path, int record) {
  std::string block = FileControlBlock(path);
  static const char kHex[] = "0123456789ABCDEF";
  std::string name(1, '\x10');
  name.push_back(static_cast<char>(block[0] + 0x40));
  name += block.substr(1, 11);
  unsigned low = static_cast<unsigned>(record) & 0xFF;
  unsigned high = (static_cast<unsigned>(record) >> 8) & 0xFF;
  for (unsigned byte : {low, high}) {
    name.push_back(kHex[byte >> 4]);
    name.push_back(kHex[byte & 15]);
  }
  return name;
}

void ClearFile(int& result, std::string path) {
  result = kPending;
  MakeFcbName(path);
  result = kDone;
}

void LogRecord(int& result, const std::string& open_file, int record) {
  result = kPending;
  if (platform::OnNetwork()) StationLog().insert(LockOf(LogicalRecordName(open_file, record)));
  result = kDone;
}

void LockLoggedSet(int& result, int wait) {
  result = kPending;
  if (!platform::OnNetwork()) {
    result = kDone;
    return;
  }
  std::vector<platform::LockName> names(StationLog().begin(), StationLog().end());
  bool granted = false;
  platform::Status status = platform::HeldLocks().Lock(names, wait != 0, &granted);
  result = status.ok() && granted ? kDone : kRefused;
}

void ClearRecord(int& result, const std::string& open_file, int record) {
  result = kPending;
  if (platform::OnNetwork()) {
    platform::LockName lock = LockOf(LogicalRecordName(open_file, record));
    platform::HeldLocks().Unlock(lock);
    StationLog().erase(lock);
  }
  result = kDone;
}

void ClearLoggedSet() {
  for (const platform::LockName& lock : StationLog()) platform::HeldLocks().Unlock(lock);
  StationLog().clear();
}

}  // namespace services

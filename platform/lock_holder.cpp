#include "platform/lock_holder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fcntl_lock.h"
#include "platform/shared_files.h"

namespace platform {
namespace {

// The station a process of this machine was started as; empty when it cannot be
// told (another user's process, or no setting).
std::string StationOfProcess(int pid) {
  std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!environment) return "";
  std::string text((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
  const std::string setting = "ZEB_STATION=";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, setting.size(), setting) == 0) {
      return text.substr(at + setting.size(), end - at - setting.size());
    }
    at = end + 1;
  }
  return "";
}

}  // namespace

Status FindLockHolder(const std::string& host_path, LockHolder* holder) {
  *holder = LockHolder{};
  int fd = OpenShared(host_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Status::Ok();
    return SharedFileFailure(errno, "Cannot open " + host_path);
  }
  bool held = false;
  pid_t pid = 0;
  int error = FcntlLockInTheWay(fd, F_WRLCK, 0, 0, &held, &pid);
  close(fd);
  if (error != 0) {
    return Status::Error("Cannot ask who locks " + host_path + ": " + std::strerror(error));
  }
  if (!held) return Status::Ok();
  holder->held = true;
  // A lock taken on another machine comes back with a process number that means
  // nothing here (or none at all).
  bool here = pid > 0 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
  holder->pid = here ? pid : 0;
  if (!here) {
    holder->station = "a process on another machine";
    return Status::Ok();
  }
  std::string station = StationOfProcess(pid);
  holder->station = station.empty()
                        ? "process " + std::to_string(pid)
                        : "station " + station + " (process " + std::to_string(pid) + ")";
  return Status::Ok();
}

bool IsTerminal(int fd) {
  return isatty(fd) != 0;
}

}  // namespace platform

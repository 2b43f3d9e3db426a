#include "platform/locks/lock_holder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files/fcntl_lock.h"
#include "platform/files/network_files.h"
#include "platform/files/shared_files.h"
#include "platform/locks/program_lock.h"

namespace platform {
namespace {

// The most stations a store has: the station locks looked through.
constexpr int kMostStations = 20;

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

// "station 3" from a station lock's note ("station 3: host ..."), or empty.
std::string StationOfNote(const ProgramLockNote& note) {
  size_t colon = note.text.find(':');
  if (note.text.rfind("station ", 0) != 0 || colon == std::string::npos) return "";
  return note.text.substr(0, colon);
}

// The station whose lock a process of this machine holds, found through the notes
// the stations leave in their lock files, which every account of the store may read
// (a process's environment only its own account can): the lock folder the file
// lies in, or the one beside it.
std::string StationOfLockHolder(const std::string& host_path, int pid) {
  std::filesystem::path file(host_path);
  std::filesystem::path folder = file.parent_path();
  std::vector<std::filesystem::path> folders;
  if (folder.filename() == ".locks") folders.push_back(folder);
  folders.push_back((folder.empty() ? std::filesystem::path(".") : folder) / ".locks");
  std::string host = HostName();
  for (const std::filesystem::path& candidate : folders) {
    for (int station = 1; station <= kMostStations; ++station) {
      ProgramLockNote note;
      std::string path = (candidate / StationLockName(station)).string();
      if (HeldLockNote(path, &note) && note.pid == pid && note.host == host) {
        return StationOfNote(note);
      }
    }
  }
  return "";
}

// The process of this machine that holds a lock of the open file (whose holder
// the system gives as -1) on the file: the one whose descriptors list such a lock
// on its device and inode; 0 when none can be seen (another user's processes).
int HolderOfOpenFileLock(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  char file[64];
  std::snprintf(file, sizeof(file), " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    for (const auto& info :
         std::filesystem::directory_iterator(process.path() / "fdinfo", unreadable)) {
      std::ifstream lines(info.path());
      std::string line;
      while (std::getline(lines, line)) {
        if (line.rfind("lock:", 0) == 0 && line.find("OFDLCK") != std::string::npos &&
            line.find(file) != std::string::npos) {
          return std::stoi(pid);
        }
      }
    }
  }
  return 0;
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
  bool network = OnNetworkFileSystem(fd);
  if (error == 0 && held && pid == -1) pid = HolderOfOpenFileLock(fd);
  close(fd);
  if (error != 0) {
    return Status::Error("Cannot ask who locks " + host_path + ": " + ErrorWords(error));
  }
  if (!held) return Status::Ok();
  holder->held = true;
  // A station's own lock (an open-file-description lock, whose holder the system
  // does not name): its holder wrote who it is.
  ProgramLockNote note;
  std::string noted = HeldLockNote(host_path, &note) ? StationOfNote(note) : "";
  if (!noted.empty() && note.pid > 0) {
    bool this_host = note.host == HostName();
    holder->pid = this_host ? note.pid : 0;
    holder->station = noted + (this_host ? " (process " + std::to_string(note.pid) + ")"
                                         : " on host " + note.host);
    return Status::Ok();
  }
  // A lock taken on another machine comes back with a process number that means
  // nothing here (or none at all).
  bool here = pid > 0 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
  holder->pid = here ? pid : 0;
  if (!here) {
    // A lock of the open file whose holder cannot be seen here lies on this machine
    // all the same where the file does.
    holder->station =
        pid == -1 && !network ? "a process of this machine" : "a process on another machine";
    return Status::Ok();
  }
  std::string station = StationOfProcess(pid);
  if (station.empty()) station = StationOfLockHolder(host_path, pid);
  if (station.rfind("station ", 0) == 0) {
    holder->station = station + " (process " + std::to_string(pid) + ")";
    return Status::Ok();
  }
  holder->station = station.empty()
                        ? "process " + std::to_string(pid)
                        : "station " + station + " (process " + std::to_string(pid) + ")";
  return Status::Ok();
}

bool IsTerminal(int fd) {
  return isatty(fd) != 0;
}

}  // namespace platform

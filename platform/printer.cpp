#include "platform/printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/shared_files.h"

namespace platform {
namespace {

constexpr char kSetting[] = "ZEB_PRINTER";
constexpr char kReportFolder[] = "print";
constexpr auto kLockRetry = std::chrono::milliseconds(250);
// How long a write waits at a time for a destination that takes no more bytes.
constexpr auto kRoomRetry = std::chrono::milliseconds(50);
// How much of the command's stderr is looked at for its last line, and how much of
// that line a message shows.
constexpr size_t kMessageTail = 4096;
constexpr size_t kMessageWidth = 200;

std::string Setting() {
  const char* value = std::getenv(kSetting);
  return value == nullptr ? "" : value;
}

std::vector<std::string> CommandWords(const std::string& setting) {
  std::istringstream words(setting.substr(1));
  std::vector<std::string> command;
  for (std::string word; words >> word;) command.push_back(word);
  return command;
}

// True when the program of a command can be found as execvp would find it.
bool ProgramFound(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

// The program name as a file name part: letters and digits kept, the rest "_".
std::string NamePart(std::string_view program) {
  std::string name;
  for (char c : program) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name.empty() ? "report" : name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Locks the whole file for this open file, without waiting: 0, or the error
// (EAGAIN or EACCES while another open file holds it). The lock belongs to the open
// file rather than to the process, so that a report and the clean-up of another
// report's file never release each other's locks, even in one process.
int LockWholeFile(int fd, bool wait) {
  struct flock request;
  std::memset(&request, 0, sizeof request);
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Report files under print/ left unfinished by a station that was killed: nobody
// holds their lock any more. Those of reports still being written are locked and
// stay.
void RemoveAbandonedReports() {
  DIR* folder = opendir(kReportFolder);
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    if (!name.ends_with(kUnfinishedExtension)) continue;
    std::string path = std::string(kReportFolder) + "/" + std::string(name);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat opened, named;
    // Only the file that was locked goes, not one that took its name meanwhile.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && LockWholeFile(fd, false) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(folder);
}

}  // namespace

Status CheckPrinterSetting() {
  std::string setting = Setting();
  if (setting.empty() || setting[0] != '|') return Status::Ok();
  std::vector<std::string> command = CommandWords(setting);
  if (command.empty()) {
    return Status::Error("Setting " + std::string(kSetting) + "=" + setting +
                         " names no printer command");
  }
  if (!ProgramFound(command[0])) {
    return Status::Error("Setting " + std::string(kSetting) + "=" + setting + ": the command " +
                         command[0] + " cannot be started (not found)");
  }
  return Status::Ok();
}

PrinterJob::~PrinterJob() {
  if (is_open() || child_ > 0) Abandon();
}

Status PrinterJob::Fail(const std::string& what) {
  if (!failed_) {
    failed_ = true;
    first_failure_ = Status::Error("The report for " + destination_ + " was not printed: " + what);
  }
  return first_failure_;
}

Status PrinterJob::Open(std::string_view program, const WaitHandler& wait) {
  failed_ = false;
  first_failure_ = Status::Ok();
  unfinished_path_.clear();
  final_path_.clear();
  start_size_ = -1;
  std::string setting = Setting();
  if (setting.empty()) return OpenReportFile(program);
  if (setting[0] != '|') return OpenPath(setting, wait);
  return OpenCommand(setting);
}

Status PrinterJob::OpenReportFile(std::string_view program) {
  MakeSharedFolder(kReportFolder);
  RemoveAbandonedReports();
  std::string date = SystemDate();  // MM-DD-YYYY
  std::string time = SystemTime();  // HH:MM:SS
  std::string stem = std::string(kReportFolder) + "/" + NamePart(program) + "-" +
                     date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + "-" +
                     time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2);
  for (int sequence = 1; sequence < 10000; ++sequence) {
    destination_ = stem + (sequence == 1 ? "" : "-" + std::to_string(sequence)) + ".prn";
    if (Exists(destination_)) continue;
    std::string unfinished = destination_ + std::string(kUnfinishedExtension);
    fd_ = OpenShared(unfinished, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == EEXIST) continue;
      return Fail(ErrorText(errno));
    }
    // A report of the same name that was finished between the look and the open.
    if (Exists(destination_)) {
      close(fd_);
      fd_ = -1;
      unlink(unfinished.c_str());
      continue;
    }
    // Where locks do not work the file is not cleaned up after a kill; it still says
    // that it is unfinished.
    LockWholeFile(fd_, false);
    unfinished_path_ = unfinished;
    final_path_ = destination_;
    return Status::Ok();
  }
  return Fail("every name for it is taken");
}

Status PrinterJob::OpenPath(const std::string& path, const WaitHandler& wait) {
  destination_ = path;
  fd_ = OpenShared(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, SharedKind::kFileOrDevice);
  if (fd_ < 0) return Fail(ErrorText(errno));
  for (;;) {
    int error = LockWholeFile(fd_, !wait);
    if (error == 0) break;
    if (error != EAGAIN && error != EACCES) {
      Abandon();
      return Fail("it cannot be held for the report: " + ErrorText(error));
    }
    if (!wait()) {
      Abandon();
      return Fail("another station was printing to it");
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  WriteWithoutBlocking();
  // Taken once the destination is this report's alone: what another report appended
  // before stays, whatever happens to this one.
  struct stat st;
  if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) start_size_ = st.st_size;
  return Status::Ok();
}

Status PrinterJob::OpenCommand(const std::string& setting) {
  destination_ = "the printer command \"" + setting.substr(1) + "\"";
  Status checked = CheckPrinterSetting();
  if (!checked.ok()) return Fail(checked.message());
  std::vector<std::string> command = CommandWords(setting);
  int data[2];
  int exec_error[2];  // the child's errno when the command cannot be started
  if (pipe2(data, O_CLOEXEC) != 0) return Fail(ErrorText(errno));
  if (pipe2(exec_error, O_CLOEXEC) != 0) {
    close(data[0]);
    close(data[1]);
    return Fail(ErrorText(errno));
  }
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  command_err_ = memfd_create("printer-command-stderr", MFD_CLOEXEC);
  const int err = command_err_ >= 0 ? command_err_ : quiet;
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Without a controlling terminal the command can neither read the station's
    // keys nor write on its screen, whatever it opens.
    setsid();
    dup2(data[0], STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execvp(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = write(exec_error[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  int fork_error = errno;
  close(data[0]);
  close(exec_error[1]);
  if (quiet >= 0) close(quiet);
  if (pid < 0) {
    close(data[1]);
    close(exec_error[0]);
    return Fail(ErrorText(fork_error));
  }
  child_ = pid;
  fd_ = data[1];
  WriteWithoutBlocking();
  int error = 0;
  ssize_t got = read(exec_error[0], &error, sizeof error);
  close(exec_error[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    Abandon();
    return Fail("the command cannot be started: " + ErrorText(error));
  }
  return Status::Ok();
}

void PrinterJob::WriteWithoutBlocking() {
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Status PrinterJob::Write(std::string_view bytes, const std::function<void()>& while_waiting) {
  if (failed_) return first_failure_;
  if (fd_ < 0) return Fail("the report is not open");
  // A command that ends early must not end this program with SIGPIPE: the write
  // fails with EPIPE instead and is reported.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int error = 0;
  auto waited = std::chrono::milliseconds(0);
  bool refused_again = false;  // taken for ready, and still no room
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A device whose driver cannot say when it has room reads as always ready.
      if (refused_again) std::this_thread::sleep_for(kRoomRetry);
      pollfd room = {fd_, POLLOUT, 0};
      int ready = poll(&room, 1, static_cast<int>(kRoomRetry.count()));
      refused_again = ready > 0;
      waited += kRoomRetry;
      if (waited >= kLockRetry) {
        waited = std::chrono::milliseconds(0);
        if (while_waiting) while_waiting();
      }
      continue;
    }
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      break;
    }
    refused_again = false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (error == 0) return Status::Ok();
  // A command that stopped reading has ended, or is ending: how it ended says more
  // than the broken pipe.
  if (error == EPIPE && child_ > 0) {
    close(fd_);
    fd_ = -1;
    Status ended = WaitForCommand();
    if (!ended.ok()) return ended;
  }
  return Fail(ErrorText(error));
}

std::string PrinterJob::CommandMessage() const {
  if (command_err_ < 0) return "";
  struct stat st;
  if (fstat(command_err_, &st) != 0 || st.st_size <= 0) return "";
  size_t size = static_cast<size_t>(st.st_size);
  size_t from = size > kMessageTail ? size - kMessageTail : 0;
  std::string tail(size - from, '\0');
  ssize_t got = pread(command_err_, tail.data(), tail.size(), static_cast<off_t>(from));
  if (got <= 0) return "";
  tail.resize(static_cast<size_t>(got));
  size_t end = tail.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return "";
  tail.resize(end + 1);
  size_t start = tail.find_last_of('\n');
  std::string line = tail.substr(start == std::string::npos ? 0 : start + 1);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  if (line.size() > kMessageWidth) line.resize(kMessageWidth);
  return line;
}

Status PrinterJob::WaitForCommand() {
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  std::string ended;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    ended = "the command ended with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    ended = "the command was stopped by signal " + std::to_string(WTERMSIG(status));
  }
  if (ended.empty()) return Status::Ok();
  // The command's own words first: they say why, and a notice has little room.
  std::string said = CommandMessage();
  return Fail(said.empty() ? ended : said + " (" + ended + ")");
}

Status PrinterJob::Close() {
  if (!failed_ && fd_ >= 0 && child_ < 0) {
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(ErrorText(errno));
    // Renamed while its lock is held, so that no clean-up takes it for abandoned.
    if (!failed_ && !unfinished_path_.empty() &&
        rename(unfinished_path_.c_str(), final_path_.c_str()) != 0) {
      Fail(ErrorText(errno));
    }
    if (!failed_) {
      unfinished_path_.clear();
      start_size_ = -1;
      int closed = close(fd_);
      fd_ = -1;
      if (closed != 0) {
        Fail(ErrorText(errno));
        if (!final_path_.empty()) unlink(final_path_.c_str());
      }
    }
  }
  if (!failed_ && child_ > 0) {
    if (fd_ >= 0 && close(fd_) != 0) Fail(ErrorText(errno));
    fd_ = -1;
    WaitForCommand();
  }
  if (failed_) Abandon();
  if (command_err_ >= 0) close(command_err_);
  command_err_ = -1;
  return failed_ ? first_failure_ : Status::Ok();
}

void PrinterJob::Abandon() {
  // Stopped before its input ends: a spooler that saw the end would print the part.
  if (child_ > 0) kill(child_, SIGTERM);
  if (fd_ >= 0) {
    if (!unfinished_path_.empty()) {
      unlink(unfinished_path_.c_str());
    } else if (start_size_ >= 0) {
      int ignored = ftruncate(fd_, start_size_);
      (void)ignored;
    }
    close(fd_);
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (command_err_ >= 0) close(command_err_);
  command_err_ = -1;
  unfinished_path_.clear();
  start_size_ = -1;
}

}  // namespace platform

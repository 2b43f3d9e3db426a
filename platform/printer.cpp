#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "platform/shared_files.h"

namespace platform {
namespace {

constexpr char kSetting[] = "ZEB_PRINTER";
constexpr char kReportFolder[] = "print";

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
  if (is_open() || child_ > 0) Close();
}

Status PrinterJob::Fail(const std::string& what) {
  if (!failed_) {
    failed_ = true;
    first_failure_ = Status::Error("The report for " + destination_ + " was not printed: " + what);
  }
  return first_failure_;
}

Status PrinterJob::Open(std::string_view program) {
  failed_ = false;
  first_failure_ = Status::Ok();
  std::string setting = Setting();
  if (setting.empty()) {
    MakeSharedFolder(kReportFolder);
    std::string date = SystemDate();  // MM-DD-YYYY
    std::string time = SystemTime();  // HH:MM:SS
    std::string stem = std::string(kReportFolder) + "/" + NamePart(program) + "-" +
                       date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + "-" +
                       time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2);
    for (int sequence = 1; sequence < 10000; ++sequence) {
      destination_ = stem + (sequence == 1 ? "" : "-" + std::to_string(sequence)) + ".prn";
      fd_ = OpenShared(destination_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) return Fail(ErrorText(errno));
    return Status::Ok();
  }
  if (setting[0] != '|') {
    destination_ = setting;
    fd_ = OpenShared(setting, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return Fail(ErrorText(errno));
    return Status::Ok();
  }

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
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(data[0], STDIN_FILENO);
    execvp(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = write(exec_error[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(data[0]);
  close(exec_error[1]);
  if (pid < 0) {
    close(data[1]);
    close(exec_error[0]);
    return Fail(ErrorText(errno));
  }
  child_ = pid;
  fd_ = data[1];
  int error = 0;
  ssize_t got = read(exec_error[0], &error, sizeof error);
  close(exec_error[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    Close();
    failed_ = false;
    return Fail("the command cannot be started: " + ErrorText(error));
  }
  return Status::Ok();
}

Status PrinterJob::Write(std::string_view bytes) {
  if (failed_) return first_failure_;
  if (fd_ < 0) return Fail("the report is not open");
  // A command that ends early must not end this program with SIGPIPE: the write
  // fails with EPIPE instead and is reported.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      int error = written < 0 ? errno : EIO;
      sigaction(SIGPIPE, &previous, nullptr);
      return Fail(ErrorText(error));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return Status::Ok();
}

Status PrinterJob::Close() {
  if (fd_ >= 0) {
    bool file = child_ < 0;
    if (file && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(ErrorText(errno));
    if (close(fd_) != 0) Fail(ErrorText(errno));
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      Fail("the command ended with status " + std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      Fail("the command was stopped by signal " + std::to_string(WTERMSIG(status)));
    }
  }
  return failed_ ? first_failure_ : Status::Ok();
}

}  // namespace platform

#include "platform/printer/printer.h"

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

#include "platform/files/dos_path.h"
#include "platform/files/fcntl_lock.h"
#include "platform/files/shared_files.h"
#include "platform/printer/print_queue.h"
#include "platform/program/system_log.h"
#include "platform/settings/clock.h"
#include "platform/settings/settings.h"

namespace platform {
namespace {

constexpr char kSetting[] = "ZEB_PRINTER";
constexpr char kDaysSetting[] = "ZEB_REPORT_DAYS";
constexpr int kDefaultDays = 30;
constexpr int kMostDays = 36500;
constexpr std::string_view kQueuePrefix = "cups:";
constexpr std::string_view kQueueFormat = "application/pdf";
// The note a report leaves in print/ while it appends itself to a file destination.
constexpr std::string_view kAppendingExtension = ".appending";
constexpr auto kLockRetry = std::chrono::milliseconds(250);
// How long a write waits at a time for a destination that takes no more bytes.
constexpr auto kRoomRetry = std::chrono::milliseconds(50);
constexpr size_t kCopyPiece = 64 * 1024;
// How much of the command's stderr is looked at for its last line, and how much of
// that line a message shows.
constexpr size_t kMessageTail = 4096;
constexpr size_t kMessageWidth = 200;
constexpr mode_t kFileMode = 0660;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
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

// A name the print system can give a queue: printable, without blanks, "/", "\",
// "?", "#" or quotes, at most 127 bytes.
bool QueueNameUsable(std::string_view name) {
  if (name.size() > 127) return false;
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || std::strchr("/\\?#'\"", c) != nullptr) return false;
  }
  return true;
}

Status DaysSetting(int* days) {
  const std::string value = Setting(kDaysSetting);
  *days = kDefaultDays;
  if (value.empty()) return Status::Ok();
  int parsed = 0;
  bool number = value.size() <= 5;
  for (char c : value) {
    number = number && std::isdigit(static_cast<unsigned char>(c));
    parsed = parsed * 10 + (c - '0');
  }
  if (!number || parsed < 1 || parsed > kMostDays) {
    return Status::Error("Setting " + std::string(kDaysSetting) + "=" + value +
                         " is not a number of days from 1 to " + std::to_string(kMostDays));
  }
  *days = parsed;
  return Status::Ok();
}

std::string ErrorText(int error) {
  return ErrorWords(error);
}

// The program name as a file name part: letters and digits kept, the rest "_".
std::string NamePart(std::string_view program) {
  std::string name;
  for (char c : program) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name.empty() ? "report" : name;
}

bool Exists(int folder, const std::string& name) {
  struct stat st;
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens a file of print/ without following a link; a file that is not a regular
// file is refused (closed, errno EINVAL). Files it creates get mode 0660.
int OpenInFolder(int folder, const std::string& name, int flags) {
  int fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (flags & O_CREAT) fchmod(fd, kFileMode);
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// Why a file of print/ could not be opened.
std::string OpenError(int error) {
  return error == ELOOP    ? "it is a symbolic link"
         : error == EINVAL ? "it is not a regular file"
                           : ErrorText(error);
}

// Locks the whole file for this open file: 0, or the error (EAGAIN or EACCES while
// another open file holds it). The lock belongs to the open file rather than to the
// process, so that a report and the clean-up of another report's file never release
// each other's locks, even in one process.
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

// Calls each name of print/ (not "." and "..").
template <typename EachName>
void ForEachName(int folder, const EachName& each) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(entries);
  for (const std::string& name : names) each(name);
}

// Report files under print/ left unfinished by a station that was killed: nobody
// holds their lock any more. Those of reports still being written are locked and
// stay.
void RemoveAbandonedReports(int folder) {
  ForEachName(folder, [folder](const std::string& name) {
    if (!name.ends_with(kUnfinishedExtension)) return;
    int fd = OpenInFolder(folder, name, O_WRONLY);
    if (fd < 0) return;
    struct stat opened, named;
    // Only the file that was locked goes, not one that took its name meanwhile.
    if (fstat(fd, &opened) == 0 && LockWholeFile(fd, false) == 0 &&
        fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      unlinkat(folder, name.c_str(), 0);
    }
    close(fd);
  });
}

// Whole reports, and notes of appends, last written more than days ago.
void RemoveOldReports(int folder, int days) {
  const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 3600;
  ForEachName(folder, [&](const std::string& name) {
    if (!name.ends_with(kReportExtension) && !name.ends_with(kAppendingExtension)) return;
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
        st.st_mtime < oldest) {
      unlinkat(folder, name.c_str(), 0);
    }
  });
}

// The note of an append, as its file holds it in one line of text:
//   device inode size-before size-after
// where device and inode name the destination file, size-before is its length when
// the append began and size-after the length it has once the report is all there.
struct AppendNote {
  unsigned long long device = 0, inode = 0;
  long long before = 0, after = 0;
};

std::string NoteText(const AppendNote& note) {
  return std::to_string(note.device) + " " + std::to_string(note.inode) + " " +
         std::to_string(note.before) + " " + std::to_string(note.after) + "\n";
}

bool ReadNote(int folder, const std::string& name, AppendNote* note) {
  int fd = OpenInFolder(folder, name, O_RDONLY);
  if (fd < 0) return false;
  char text[128] = {};
  ssize_t got = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  if (got <= 0) return false;
  std::istringstream fields(std::string(text, static_cast<size_t>(got)));
  return static_cast<bool>(fields >> note->device >> note->inode >> note->before >> note->after);
}

// Run while the destination's lock is held, so that no live report is appending to
// it: a note on this file is of a station killed while it appended. Where the file
// ends inside that report, the part is cut off; where the report is all there, it
// stays.
void CutOffAbandonedAppends(int folder, int destination) {
  struct stat st;
  if (fstat(destination, &st) != 0) return;
  ForEachName(folder, [&](const std::string& name) {
    if (!name.ends_with(kAppendingExtension)) return;
    AppendNote note;
    if (!ReadNote(folder, name, &note) || note.device != st.st_dev || note.inode != st.st_ino) {
      return;
    }
    if (st.st_size > note.before && st.st_size < note.after) {
      if (ftruncate(destination, note.before) != 0) return;
      st.st_size = note.before;
    }
    unlinkat(folder, name.c_str(), 0);
  });
}

// A pipe or device that is full must not stop the program where it cannot see the
// keyboard: writes return, and the copy waits for room itself.
void WriteWithoutBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes all of bytes to fd, which may take them slowly; while_waiting is called
// about four times a second meanwhile. 0, or the error.
int WriteAll(int fd, std::string_view bytes, const std::function<void()>& while_waiting) {
  auto waited = std::chrono::milliseconds(0);
  bool refused_again = false;  // taken for ready, and still no room
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A device whose driver cannot say when it has room reads as always ready.
      if (refused_again) std::this_thread::sleep_for(kRoomRetry);
      pollfd room = {fd, POLLOUT, 0};
      int ready = poll(&room, 1, static_cast<int>(kRoomRetry.count()));
      refused_again = ready > 0;
      waited += kRoomRetry;
      if (waited >= kLockRetry) {
        waited = std::chrono::milliseconds(0);
        if (while_waiting) while_waiting();
      }
      continue;
    }
    if (written <= 0) return written < 0 ? errno : EIO;
    refused_again = false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

std::string StationText() {
  int number = 0;
  ConnectionNumber(&number);
  return std::to_string(number == 0 ? 1 : number);
}

}  // namespace

Status CheckPrinterSetting() {
  int days = 0;
  Status days_checked = DaysSetting(&days);
  if (!days_checked.ok()) return days_checked;
  std::string setting = Setting(kSetting);
  if (setting.starts_with(kQueuePrefix)) {
    if (QueueNameUsable(std::string_view(setting).substr(kQueuePrefix.size()))) return Status::Ok();
    return Status::Error("Setting " + std::string(kSetting) + "=" + setting +
                         " names no print queue the print system can have");
  }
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

Status ListReports(std::vector<ReportFile>* reports) {
  reports->clear();
  int folder =
      open(std::string(kReportFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::FromErrno(errno, "Cannot read the folder " + std::string(kReportFolder));
  }
  ForEachName(folder, [&](const std::string& name) {
    struct stat st;
    if (!name.ends_with(kReportExtension) ||
        fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      return;
    }
    reports->push_back({name, static_cast<long long>(st.st_size), st.st_mtime});
  });
  close(folder);
  std::sort(reports->begin(), reports->end(), [](const ReportFile& a, const ReportFile& b) {
    return a.finished != b.finished ? a.finished > b.finished : a.name > b.name;
  });
  return Status::Ok();
}

PrinterJob::PrinterJob(QueueDocument queue_document) : queue_document_(std::move(queue_document)) {}

PrinterJob::~PrinterJob() {
  Abandon();
}

Status PrinterJob::Fail(const std::string& what) {
  if (!failed_) {
    failed_ = true;
    first_failure_ = Status::Error("The report for " + destination_ + " was not printed: " + what);
    LogEvent(LogLevel::kError, first_failure_.message());
  }
  return first_failure_;
}

Status PrinterJob::Open(std::string_view program, const WaitHandler& wait) {
  Abandon();
  failed_ = false;
  first_failure_ = Status::Ok();
  receipt_.clear();
  std::string setting = Setting(kSetting);
  kind_ = setting.empty()                     ? Kind::kReportFile
          : setting[0] == '|'                 ? Kind::kCommand
          : setting.starts_with(kQueuePrefix) ? Kind::kQueue
                                              : Kind::kPath;
  switch (kind_) {
    case Kind::kReportFile:
      break;
    case Kind::kPath:
      target_ = setting;
      destination_ = setting;
      break;
    case Kind::kCommand:
      target_ = setting;
      destination_ = "the printer command \"" + setting.substr(1) + "\"";
      break;
    case Kind::kQueue:
      target_ = setting.substr(kQueuePrefix.size());
      destination_ = target_.empty() ? "the default print queue" : "printer " + target_;
      break;
  }
  Status checked = CheckPrinterSetting();
  if (checked.ok()) checked = DaysSetting(&keep_days_);
  if (!checked.ok()) return Fail(checked.message());
  if (kind_ == Kind::kQueue && !queue_document_) {
    return Fail("this program cannot print to a print queue");
  }
  Status opened = OpenFolder();
  if (opened.ok() && kind_ == Kind::kPath) opened = OpenPath(target_, wait);
  if (opened.ok()) opened = OpenReportFile(program);
  if (!opened.ok()) Abandon();
  return opened;
}

std::string PrinterJob::InFolder(const std::string& name) const {
  return (staging_.empty() ? std::string(kReportFolder) : staging_) + "/" + name;
}

Status PrinterJob::OpenFolder() {
  const std::string folder(kReportFolder);
  MakeSharedFolder(folder);
  folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int error = folder_ < 0 ? errno : 0;
  // A store this station cannot write (read-only media, a store the account may only
  // read) has no room for a report on its way to a destination outside the store:
  // it is made in a folder of the station's, handed on from there, and the folder
  // goes with it.
  const bool unwritable = folder_ >= 0 ? faccessat(folder_, ".", W_OK, 0) != 0
                                       : error == ENOENT && access(".", W_OK) != 0;
  if (unwritable && kind_ != Kind::kReportFile) {
    if (folder_ >= 0) close(folder_);
    Status made = MakeStationFolder(&staging_);
    if (!made.ok()) return Fail(made.message());
    folder_ = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) return Fail("the folder " + staging_ + " cannot be used: " + ErrorText(errno));
    return Status::Ok();
  }
  if (folder_ < 0) {
    if (kind_ == Kind::kReportFile) destination_ = folder + "/";
    return Fail("the folder " + folder + " of the store cannot be used: " +
                (error == ELOOP || error == ENOTDIR ? "it is a symbolic link or not a folder"
                                                    : ErrorText(error)));
  }
  RemoveAbandonedReports(folder_);
  RemoveOldReports(folder_, keep_days_);
  return Status::Ok();
}

Status PrinterJob::OpenReportFile(std::string_view program) {
  std::string date = SystemDate();  // MM-DD-YYYY
  std::string time = SystemTime();  // HH:MM:SS
  std::string stem = NamePart(program) + "-" + date.substr(6, 4) + date.substr(0, 2) +
                     date.substr(3, 2) + "-" + time.substr(0, 2) + time.substr(3, 2) +
                     time.substr(6, 2);
  for (int sequence = 1; sequence < 10000; ++sequence) {
    std::string name = stem + (sequence == 1 ? "" : "-" + std::to_string(sequence)) +
                       std::string(kReportExtension);
    if (kind_ == Kind::kReportFile) destination_ = InFolder(name);
    if (Exists(folder_, name)) continue;
    std::string unfinished = name + std::string(kUnfinishedExtension);
    fd_ = OpenInFolder(folder_, unfinished, O_RDWR | O_CREAT | O_EXCL);
    if (fd_ < 0) {
      if (errno == EEXIST) continue;
      return Fail("its file " + InFolder(unfinished) + " cannot be made: " + OpenError(errno));
    }
    // A report of the same name that was finished between the look and the open.
    if (Exists(folder_, name)) {
      close(fd_);
      fd_ = -1;
      unlinkat(folder_, unfinished.c_str(), 0);
      continue;
    }
    // Where locks do not work the file is not cleaned up after a kill; it still says
    // that it is unfinished.
    LockWholeFile(fd_, false);
    unfinished_name_ = unfinished;
    final_name_ = name;
    return Status::Ok();
  }
  return Fail("every name for it is taken");
}

Status PrinterJob::OpenPath(const std::string& path, const WaitHandler& wait) {
  // A printer's pipe with no reader yet (ENXIO) is waited for as a busy printer is,
  // never by blocking where the keyboard cannot be seen.
  for (;;) {
    path_fd_ = OpenShared(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK,
                          SharedKind::kFileOrDevice);
    if (path_fd_ >= 0 || errno != ENXIO || !wait) break;
    if (!wait()) return Fail("the printer did not become ready");
    std::this_thread::sleep_for(kLockRetry);
  }
  if (path_fd_ < 0) {
    return Fail(errno == ELOOP ? "it is a symbolic link; name the file or device itself"
                               : ErrorText(errno));
  }
  struct stat st;
  // A device, or a printer's pipe, that the setting names is taken as the printer.
  if (fstat(path_fd_, &st) != 0 ||
      !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    return Fail("it is neither a file nor a printer device");
  }
  path_is_file_ = S_ISREG(st.st_mode);
  for (;;) {
    int error = LockWholeFile(path_fd_, !wait);
    if (error == 0) break;
    if (error != EAGAIN && error != EACCES) {
      return Fail("it cannot be held for the report: " + ErrorText(error));
    }
    if (!wait()) return Fail("another station was printing to it");
    std::this_thread::sleep_for(kLockRetry);
  }
  if (path_is_file_) CutOffAbandonedAppends(folder_, path_fd_);
  return Status::Ok();
}

Status PrinterJob::Write(std::string_view bytes, const std::function<void()>&) {
  if (failed_) return first_failure_;
  if (fd_ < 0) return Fail("the report is not open");
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(ErrorText(written < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return Status::Ok();
}

Status PrinterJob::Close(const std::function<void()>& while_waiting) {
  if (!failed_ && fd_ < 0) Fail("the report is not open");
  if (!failed_) {
    switch (kind_) {
      case Kind::kReportFile:
        if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
          Fail(ErrorText(errno));
        } else if (KeepReport().empty()) {
          Fail(ErrorText(errno));
        } else {
          receipt_ = "The report is in " + destination_;
        }
        break;
      case Kind::kPath:
        HandToPath(while_waiting);
        break;
      case Kind::kCommand:
        HandToCommand(while_waiting);
        break;
      case Kind::kQueue:
        HandToQueue();
        break;
    }
  }
  Abandon();
  return failed_ ? first_failure_ : Status::Ok();
}

std::string PrinterJob::KeepReport() {
  // Renamed while its lock is held, so that no clean-up takes it for abandoned.
  if (renameat(folder_, unfinished_name_.c_str(), folder_, final_name_.c_str()) != 0) return "";
  unfinished_name_.clear();
  return InFolder(final_name_);
}

Status PrinterJob::FailKept(const std::string& what) {
  std::string kept = KeepReport();
  return Fail(kept.empty() ? what : what + "; the report is kept as " + kept);
}

Status PrinterJob::HandToPath(const std::function<void()>& while_waiting) {
  // The destination was held for the whole report, which may have taken the user a
  // while: a hold the file server gave up meanwhile may be another station's now. (A
  // device is this machine's own, and is not opened a second time to ask.)
  if (path_is_file_ && FcntlLockLost(path_fd_, F_WRLCK, 0, 0, LockKind::kOpenFile) != 0) {
    return FailKept(
        "the connection to the file server was lost, and with it this station's hold on the "
        "destination, which another station may be printing to: print the report again");
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return FailKept(ErrorText(errno));
  const long long length = st.st_size;
  // A device keeps what it was sent; a file takes back a report that did not go whole.
  long long before = -1;
  std::string note_name;
  if (path_is_file_ && fstat(path_fd_, &st) == 0) {
    before = st.st_size;
    AppendNote note{static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino), before, before + length};
    note_name = final_name_.substr(0, final_name_.size() - kReportExtension.size()) +
                std::string(kAppendingExtension);
    int fd = OpenInFolder(folder_, note_name, O_WRONLY | O_CREAT | O_TRUNC);
    const std::string text = NoteText(note);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      if (fd >= 0) close(fd);
      unlinkat(folder_, note_name.c_str(), 0);
      return FailKept("the note of its append cannot be written in " +
                      (staging_.empty() ? std::string(kReportFolder) : staging_));
    }
    close(fd);
  }
  WriteWithoutBlocking(path_fd_);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int error = 0;
  std::string piece(kCopyPiece, '\0');
  for (off_t at = 0; error == 0 && at < length;) {
    ssize_t got = pread(fd_, piece.data(), piece.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : EIO;
      break;
    }
    error =
        WriteAll(path_fd_, std::string_view(piece.data(), static_cast<size_t>(got)), while_waiting);
    at += got;
  }
  if (error == 0 && path_is_file_ && fsync(path_fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = errno;
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (error != 0 && before >= 0) {
    int ignored = ftruncate(path_fd_, before);
    (void)ignored;
  }
  if (!note_name.empty()) unlinkat(folder_, note_name.c_str(), 0);
  if (error != 0) return FailKept(ErrorText(error));
  return Status::Ok();
}

Status PrinterJob::HandToCommand(const std::function<void()>& while_waiting) {
  std::vector<std::string> command = CommandWords(target_);
  // The command reads the whole report through an open file of its own, from its
  // start: it has all of it whatever becomes of the station meanwhile.
  int input = OpenInFolder(folder_, unfinished_name_, O_RDONLY);
  if (input < 0) return FailKept(OpenError(errno));
  int exec_error[2];  // the child's errno when the command cannot be started
  if (pipe2(exec_error, O_CLOEXEC) != 0) {
    close(input);
    return FailKept(ErrorText(errno));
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
    dup2(input, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execvp(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = write(exec_error[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  int fork_error = errno;
  close(input);
  close(exec_error[1]);
  if (quiet >= 0) close(quiet);
  if (pid < 0) {
    close(exec_error[0]);
    return FailKept(ErrorText(fork_error));
  }
  int error = 0;
  ssize_t got = read(exec_error[0], &error, sizeof error);
  close(exec_error[0]);
  int status = 0;
  auto waited = std::chrono::milliseconds(0);
  for (;;) {
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    std::this_thread::sleep_for(kRoomRetry);
    waited += kRoomRetry;
    if (waited >= kLockRetry) {
      waited = std::chrono::milliseconds(0);
      if (while_waiting) while_waiting();
    }
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    return FailKept("the command cannot be started: " + ErrorText(error));
  }
  std::string ended;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    ended = "the command ended with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    ended = "the command was stopped by signal " + std::to_string(WTERMSIG(status));
  }
  if (ended.empty()) return Status::Ok();
  // The command's own words first: they say why, and a notice has little room.
  std::string said = CommandMessage();
  return FailKept(said.empty() ? ended : said + " (" + ended + ")");
}

Status PrinterJob::HandToQueue() {
  const std::string title = final_name_ + " from station " + StationText();
  std::string pdf;
  Status made = queue_document_(fd_, InFolder(unfinished_name_), title, &pdf);
  if (!made.ok()) return FailKept(made.message());
  QueueAnswer answer = SubmitToQueue(target_, title, kQueueFormat, pdf);
  if (!answer.queue.empty()) destination_ = "printer " + answer.queue;
  if (!answer.has_job()) return FailKept(answer.words);
  receipt_ = answer.words;
  return Status::Ok();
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

void PrinterJob::Abandon() {
  if (folder_ >= 0 && !unfinished_name_.empty()) {
    unlinkat(folder_, unfinished_name_.c_str(), 0);
  }
  unfinished_name_.clear();
  CloseFiles();
  // The station's folder stays only while it keeps a report a destination did not take.
  if (!staging_.empty()) rmdir(staging_.c_str());
  staging_.clear();
}

void PrinterJob::CloseFiles() {
  for (int* fd : {&fd_, &path_fd_, &command_err_, &folder_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace platform

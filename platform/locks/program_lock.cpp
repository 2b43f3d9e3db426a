#include "platform/locks/program_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/fcntl_lock.h"
#include "platform/files/shared_files.h"

namespace platform {
namespace {

// The longest note read back: a note is one short line.
constexpr size_t kNoteLimit = 256;

struct HeldLock {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

HeldLock& Held() {
  static HeldLock held;
  return held;
}

struct flock WholeFile(short type) {
  struct flock request;
  std::memset(&request, 0, sizeof(request));
  request.l_type = type;
  request.l_whence = SEEK_SET;
  return request;
}

// 0 when this descriptor's open file description holds (or now takes) the lock;
// EAGAIN/EACCES when another one does.
int TakeOn(int fd) {
  struct flock request = WholeFile(F_WRLCK);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// The lock file, opened without following a link: a file planted in the lock
// folder as a link elsewhere, or as anything but a file, is refused.
int OpenLockFile(const std::string& path, int flags, struct stat* st) {
  // Without blocking: a FIFO planted there would hold the open up.
  int fd = OpenShared(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// A descriptor this process got from the program that started it, open on the
// same file (other than own, the one just opened): the lock that program held is
// this one's now.
int InheritedDescriptor(const struct stat& file, int own) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  int listing = dirfd(fds);
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd == listing || fd == own) continue;
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino && TakeOn(static_cast<int>(fd)) == 0) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(fds);
  return found;
}

ProgramLockNote ParseNote(const char* bytes, size_t size) {
  ProgramLockNote note;
  for (size_t i = 0; i < size && bytes[i] != '\n'; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    note.text.push_back(std::isprint(c) ? static_cast<char>(c) : '?');
  }
  // "... host NAME, process PID, ..."
  size_t host = note.text.find("host ");
  if (host != std::string::npos) {
    size_t end = note.text.find(',', host);
    note.host = note.text.substr(host + 5, end == std::string::npos ? end : end - host - 5);
  }
  size_t process = note.text.find("process ");
  if (process != std::string::npos) note.pid = std::atoi(note.text.c_str() + process + 8);
  return note;
}

ProgramLockNote ReadNote(int fd) {
  char bytes[kNoteLimit];
  ssize_t n = pread(fd, bytes, sizeof(bytes), 0);
  return ParseNote(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}

// The note fills the file's first kNoteLimit bytes whatever its length, so that a
// shorter note needs no truncation of a longer one's file.
void WriteNote(int fd, const std::string& note) {
  std::string line = note.substr(0, kNoteLimit - 1) + "\n";
  line.resize(kNoteLimit, '\0');
  // The note only informs: a lock whose note could not be written is still held.
  if (pwrite(fd, line.data(), line.size(), 0) < 0) return;
}

void SetHandedOn(int fd, bool hand_on) {
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return;
  fcntl(fd, F_SETFD, hand_on ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
}

}  // namespace

std::string AccountName() {
  // From the login's settings where it set them: looking the account up costs a
  // program start a read of the account database, and the name only informs.
  for (const char* setting : {"LOGNAME", "USER"}) {
    const char* name = std::getenv(setting);
    if (name != nullptr && *name != '\0') return name;
  }
  passwd entry;
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(getuid());
}

Status HoldProgramLock(const std::string& folder, const std::string& name, const std::string& label,
                       ProgramLockOutcome* outcome, ProgramLockNote* holder) {
  *outcome = ProgramLockOutcome::kRefused;
  *holder = ProgramLockNote{};
  std::string path = folder + "/" + name;
  struct stat file;
  // The lock file is there from the station's first start on; only then is the
  // folder made.
  int fd = OpenLockFile(path, O_RDWR, &file);
  if (fd < 0 && errno == ENOENT) {
    if (MakeSharedFolder(folder) != 0) {
      return Status::Error("the lock folder " + folder + " cannot be made: " + ErrorWords(errno));
    }
    fd = OpenLockFile(path, O_RDWR | O_CREAT, &file);
  }
  if (fd < 0) {
    return Status::Error("the lock file " + path + " cannot be opened: " + ErrorWords(errno));
  }
  HeldLock& held = Held();
  std::string note = label + ": host " + HostName() + ", process " + std::to_string(getpid()) +
                     ", user " + AccountName() + ", " + ProgramName();
  if (held.fd >= 0 && held.device == file.st_dev && held.inode == file.st_ino) {
    close(fd);
    *outcome = ProgramLockOutcome::kKept;
    return Status::Ok();
  }
  int error = TakeOn(fd);
  // Held already: by another process, or through a descriptor this one got from the
  // program that started it (looked for only then, a program start being the
  // common case).
  int inherited = error == EAGAIN || error == EACCES ? InheritedDescriptor(file, fd) : -1;
  if (inherited >= 0) {
    close(fd);
    fd = inherited;
    SetHandedOn(fd, false);
    error = 0;
  }
  if (error == EAGAIN || error == EACCES) {
    *holder = ReadNote(fd);
    close(fd);
    return Status::Ok();
  }
  if (error != 0) {
    close(fd);
    return Status::Error("the lock file " + path + " cannot be locked: " + ErrorWords(error));
  }
  ReleaseProgramLock();
  held = HeldLock{fd, file.st_dev, file.st_ino};
  WriteNote(fd, note);
  *outcome = inherited >= 0 ? ProgramLockOutcome::kKept : ProgramLockOutcome::kTaken;
  return Status::Ok();
}

Status VerifyProgramLock() {
  HeldLock& held = Held();
  if (held.fd < 0) return Status::Ok();
  std::string path = "/proc/self/fd/" + std::to_string(held.fd);
  int error = FcntlLockLost(held.fd, F_WRLCK, 0, 0, LockKind::kOpenFile);
  if (error == 0) return Status::Ok();
  char target[PATH_MAX] = {};
  ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
  std::string shown = n > 0 ? std::string(target, static_cast<size_t>(n)) : path;
  return Status::Lost("the lock file " + shown + " is no longer held: " +
                      (error == EAGAIN   ? "another process holds it"
                       : error == ENOLCK ? "nobody holds it"
                                         : ErrorWords(error)));
}

void ReleaseProgramLock() {
  HeldLock& held = Held();
  if (held.fd >= 0) close(held.fd);
  held = HeldLock{};
}

std::string StationLockName(int station) {
  return "station." + std::to_string(station);
}

bool HoldsProgramLock() {
  return Held().fd >= 0;
}

bool HeldLockNote(const std::string& path, ProgramLockNote* note) {
  struct stat file;
  int fd = OpenLockFile(path, O_RDONLY, &file);
  if (fd < 0) return false;
  struct flock request = WholeFile(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
  if (held) *note = ReadNote(fd);
  close(fd);
  return held;
}

void HandOnProgramLock(bool hand_on) {
  if (Held().fd >= 0) SetHandedOn(Held().fd, hand_on);
}

std::string ProgramName() {
  return program_invocation_short_name;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return "unknown";
  return name;
}

}  // namespace platform

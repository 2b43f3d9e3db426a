/*
 * Turns a drive letter and a file name into a host path. The letter is looked up first among the
 * process's private folders, then in the environment, then in the default directory; the name is
 * checked, joined to that directory and, where the file itself matters, looked for there as
 * spelled and then without regard to case. The current letter, the default directory and the
 * private folders are state of the whole process, so a change to one of them alters what the same
 * DOS path leads to from then on.
 */
#include "platform/files/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/files/server_calls.h"

namespace platform {

namespace {

char& Current() {
  static char letter = 'C';
  return letter;
}

// What a drive without a setting stands for: the current directory, unless a
// ScopedDriveDefault says otherwise.
std::string& DriveDefault() {
  static std::string directory = ".";
  return directory;
}

// The folders of the process's private drives, by letter (empty: none).
std::string& PrivateFolder(char letter) {
  // The letter must be an upper-case A to Z ('D' is slot 3), so DriveDirectory checks the range
  // before it asks here.
  static std::string folders[26];
  return folders[letter - 'A'];
}

// Trims spaces only, not tabs; the result is a view into the caller's characters.
std::string_view WithoutBlanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace

char CurrentDrive() {
  return Current();
}

void SetCurrentDrive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // Filled only to test the drive; the directory is looked up again at each use, so a later change
  // of the setting takes effect.
  std::string directory;
  if (DriveDirectory(letter, &directory).ok()) Current() = letter;
}

Status DriveDirectory(char letter, std::string* directory) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string setting = "ZEB_DRIVE_";
  setting.push_back(letter);
  if (letter < 'A' || letter > 'Z') return Status::Error("Unusable drive letter in " + setting);
  // A private folder goes before the environment, so a setting made after the letter was given out
  // does not redirect its files.
  if (!PrivateFolder(letter).empty()) {
    *directory = PrivateFolder(letter);
    return Status::Ok();
  }
  const char* value = std::getenv(setting.c_str());
  // A setting that is empty counts as none. The default directory is handed out without the check
  // that a setting gets below.
  if (value == nullptr || *value == '\0') {
    *directory = DriveDefault();
    return Status::Ok();
  }
  std::string pointing = "Setting " + setting + "=" + value + " is not a directory";
  struct stat st;
  // stat follows links, so a link to a directory serves as a drive.
  if (stat(value, &st) != 0) return Status::Error(pointing + ": " + ErrorWords(errno));
  if (!S_ISDIR(st.st_mode)) return Status::Error(pointing);
  *directory = value;
  return Status::Ok();
}

bool IsUsableFileName(std::string_view name) {
  name = WithoutBlanks(name);
  // Refusing "/" and ".." keeps the name inside the drive's directory; a NUL would end the path
  // early in the system calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Status GivenHostPath(std::string_view dos_path, std::string* host_path) {
  std::string_view name = dos_path;
  char drive = CurrentDrive();
  // "D:ITEMS.DAT" gives drive D and ITEMS.DAT. Whatever stands before the colon is taken as the
  // letter here, so "1:X" is refused only by DriveDirectory.
  if (name.size() >= 2 && name[1] == ':') {
    drive = name[0];
    name.remove_prefix(2);
  }
  if (!IsUsableFileName(name)) {
    return Status::Error("Unusable file name \"" + std::string(dos_path) + "\"");
  }
  std::string directory;
  Status drive_status = DriveDirectory(drive, &directory);
  if (!drive_status.ok()) return drive_status;
  *host_path = directory + "/" + std::string(WithoutBlanks(name));
  return Status::Ok();
}

Status ResolveDosPath(std::string_view dos_path, std::string* host_path) {
  struct stat st;
  bool found = false;
  return ResolveDosPath(dos_path, host_path, &st, &found);
}

Status ResolveDosPath(std::string_view dos_path, std::string* host_path, struct stat* st,
                      bool* found) {
  *found = false;
  std::string exact;
  Status given = GivenHostPath(dos_path, &exact);
  if (!given.ok()) return given;
  // The name holds no "/", so the last one is the one GivenHostPath put between directory and
  // name.
  size_t slash = exact.rfind('/');
  std::string directory = exact.substr(0, slash);
  std::string_view name = std::string_view(exact).substr(slash + 1);
  ServerCall call(ServerCallKind::kMayGiveUp);
  *host_path = exact;
  // The name as given, a link included (the caller refuses what is no regular file).
  if (lstat(exact.c_str(), st) == 0) {
    *found = true;
    return Status::Ok();
  }
  // Kept because opendir, readdir and closedir may change errno, and the caller reads from it why
  // nothing was found.
  int error = errno;
  if (DIR* dir = opendir(directory.c_str())) {
    std::string wanted(name);
    while (dirent* entry = readdir(dir)) {
      // Reached only when the exact spelling is missing. Where two names differ only in case, the
      // first one the directory lists wins.
      if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
        *host_path = directory + "/" + entry->d_name;
        *found = lstat(host_path->c_str(), st) == 0;
        // The entry may have gone since it was listed; the reason reported is then this look-up's.
        if (!*found) error = errno;
        break;
      }
    }
    closedir(dir);
  }
  if (!*found) errno = error;
  return Status::Ok();
}

Status DriveFileNames(char letter, std::vector<std::string>* names) {
  std::string directory;
  Status status = DriveDirectory(letter, &directory);
  if (!status.ok()) return status;
  names->clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return Status::Error("Cannot read the directory " + directory);
  while (dirent* entry = readdir(dir)) {
    struct stat st;
    std::string path = directory + "/" + entry->d_name;
    // stat follows links, so a link to a regular file is listed; folders and entries that vanish
    // meanwhile are left out. The names come in the directory's own order, unsorted.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(entry->d_name);
  }
  closedir(dir);
  return Status::Ok();
}

Status DosPathOfHostFile(std::string_view host_path, std::string* dos_path) {
  size_t slash = host_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
  std::string directory = slash == std::string_view::npos
                              ? "."
                              : std::string(host_path.substr(0, slash == 0 ? 1 : slash));
  std::string given(host_path);
  // A name with blanks around it is refused, since GivenHostPath would strip them and lead to
  // another file.
  if (!IsUsableFileName(name) || WithoutBlanks(name) != name) {
    return Status::Error("\"" + given + "\" does not end in a usable file name");
  }
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) {
    return Status::Error("Cannot find the directory " + directory + " of " + given + ": " +
                         ErrorWords(errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    return Status::Error("Cannot use " + given + ": " + directory + " is not a directory");
  }
  std::string setting = "ZEB_DRIVE_";
  setting.push_back(CurrentDrive());
  // Done only after the checks, so a refused path leaves the setting as it was. For
  // "../store/ZbCust.IDX" with C current, ZEB_DRIVE_C becomes "../store", replacing any earlier
  // value.
  if (setenv(setting.c_str(), directory.c_str(), 1) != 0) {
    return Status::Error("Cannot set " + setting + ": " + ErrorWords(errno));
  }
  // The name alone is on the current drive, unless it would read as a drive and name.
  bool reads_as_drive = name.size() >= 2 && name[1] == ':';
  *dos_path = (reads_as_drive ? std::string(1, CurrentDrive()) + ":" : "") + std::string(name);
  return Status::Ok();
}

ScopedDriveDefault::ScopedDriveDefault(const std::string& directory) {
  std::error_code error;
  // Made absolute so that a later change of the current directory does not move the drive. The
  // trailing slash is cut below, but "/" itself stays.
  std::string absolute = std::filesystem::absolute(directory, error).lexically_normal().string();
  if (error) absolute = directory;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  DriveDefault() = absolute;
}

ScopedDriveDefault::~ScopedDriveDefault() {
  // Goes back to ".", not to what stood before, which is why only one may live at a time.
  DriveDefault() = ".";
}

std::string ShownPath(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
    return std::string(dos_path);
  }
  std::string name(dos_path.substr(2));
  std::string directory;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
  if (!DriveDirectory(letter, &directory).ok()) return std::string(dos_path);
  // Joined from the spelling given, without a look at the directory, so the case may differ from
  // the file's own.
  return directory == "." ? name : directory + "/" + name;
}

bool DriveWritable(char letter) {
  std::string directory;
  return DriveDirectory(letter, &directory).ok() && access(directory.c_str(), W_OK) == 0;
}

Status MakeStationFolder(std::string* folder) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/zeb-station-XXXXXX";
  // mkdtemp writes the six letters over the X's in place, so pattern is the folder's path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    return Status::FromErrno(errno,
                             "Cannot make a folder in " + pattern.substr(0, pattern.rfind('/')));
  }
  *folder = pattern;
  return Status::Ok();
}

Status PrivateDrive::Make(std::string_view letters_in_use, char* letter) {
  if (letter_ != 0) {
    *letter = letter_;
    return Status::Ok();
  }
  char free_letter = 0;
  // Searches from Z down and never offers A, B or C. With "z" in use and ZEB_DRIVE_Y set, even to
  // nothing, the letter is X.
  for (char candidate = 'Z'; candidate >= 'D' && free_letter == 0; --candidate) {
    std::string setting = std::string("ZEB_DRIVE_") + candidate;
    bool in_use =
        letters_in_use.find(candidate) != std::string_view::npos ||
        letters_in_use.find(static_cast<char>(std::tolower(candidate))) != std::string_view::npos ||
        std::getenv(setting.c_str()) != nullptr || candidate == CurrentDrive();
    if (!in_use) free_letter = candidate;
  }
  if (free_letter == 0)
    return Status::Error("No drive letter is free for a folder of the station's");
  Status made = MakeStationFolder(&folder_);
  if (!made.ok()) return made;
  // Set only once the folder exists, so after a failure Make can be tried again and the destructor
  // has nothing to remove.
  letter_ = free_letter;
  PrivateFolder(letter_) = folder_;
  *letter = letter_;
  return Status::Ok();
}

PrivateDrive::~PrivateDrive() {
  if (letter_ == 0) return;
  // The letter stops leading to the folder before its files go.
  PrivateFolder(letter_).clear();
  // Only this account can make files in the folder (mkdtemp's mode 0700).
  if (DIR* dir = opendir(folder_.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
  }
  // rmdir takes only an empty folder, so it comes after the files. Folders inside are not removed
  // above, but a DOS name cannot hold the "/" needed to reach into one.
  rmdir(folder_.c_str());
}

}  // namespace platform

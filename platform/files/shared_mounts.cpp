/*
 * Judges from the mount table whether a store may lie on a mount, and keeps the record of mounts
 * that passed a check. DirectoryServesAStore gets the MountFacts of a path from FindMount, and
 * MountServesAStore opens the record only once the type, source or options speak against the
 * mount. FindMount decodes the table's escapes, and the record holds fields encoded again, so
 * comparisons with the record are made in encoded form. RecordPassedCheck reads the old record
 * under the same ownership rules as the verdict, then replaces the whole file.
 */
#include "platform/files/shared_mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/settings/version.h"

namespace platform {
namespace {

// Two separators in a row give an empty part, but a separator at the very end gives none, and an
// empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Compares whole options, so that "nolock" is not found inside a longer option, and
// "local_lock=all" must match with its value.
bool HasOption(const std::string& options, const std::string& wanted) {
  for (const std::string& option : Split(options, ',')) {
    if (option == wanted) return true;
  }
  return false;
}

// The mount table writes a blank, a tab, a line end and a backslash as \040, \011,
// \012 and \134.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t at = 0; at < field.size(); ++at) {
    // A backslash counts as a code only with three octal digits behind it; anything else is kept
    // as it stands. npos, when only digits follow, also passes the >= test.
    const bool code = field[at] == '\\' && at + 3 < field.size() &&
                      field.find_first_not_of("01234567", at + 1) >= at + 4;
    if (code) {
      // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      text.push_back(static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                       (field[at + 3] - '0')));
      at += 3;
    } else {
      text.push_back(field[at]);
    }
  }
  return text;
}

bool Within(const std::string& path, const std::string& point) {
  // The root needs its own case: the test below wants a slash right after the point, which "/mnt"
  // does not have after "/".
  if (point == "/") return true;
  // The character after the point must end a name: "/mnt/a" lies within "/mnt", "/mnt2" does not.
  return path.compare(0, point.size(), point) == 0 &&
         (path.size() == point.size() || path[point.size()] == '/');
}

// A file, or a folder above it, that someone other than the superuser could change
// or replace.
bool KeptByTheSuperuser(const struct stat& st, bool folder) {
  if (st.st_uid != 0) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  // A sticky folder (/tmp): others may make names in it but cannot take root's.
  return folder && (st.st_mode & S_ISVTX) != 0;
}

// The record file's text, when it and every folder above it are the superuser's
// alone; false otherwise, and when it is not there.
bool ReadRecords(const std::string& path, std::string* text) {
  if (path.empty() || path[0] != '/') return false;
  // Goes upwards from the file's folder: for /var/lib/zeb/shared-checks it looks at /var/lib/zeb,
  // /var/lib, /var and last "/". One folder that others could change would let them swap
  // everything below it.
  for (size_t slash = path.rfind('/'); slash != std::string::npos;
       slash = slash == 0 ? std::string::npos : path.rfind('/', slash - 1)) {
    struct stat st;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    // lstat, so a symbolic link among the folders is not a directory here and the record is
    // refused.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !KeptByTheSuperuser(st, true))
      return false;
  }
  // Without O_NONBLOCK a pipe at the name would hold the open until a writer came.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Checked on the open descriptor, so that the file judged is the file read. A record of 1 MiB or
  // more is refused.
  bool kept = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && KeptByTheSuperuser(st, false) &&
              st.st_size < (1 << 20);
  text->clear();
  char buffer[4096];
  for (ssize_t got; kept && (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      // An interrupted read is tried again; any other error ends the loop and makes the result
      // false, with text perhaps partly filled.
      kept = errno == EINTR;
      continue;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return kept;
}

struct PassedLine {
  std::string date, version, type, source, options;
};

// Needs the word "passed" and five more words; whatever follows them is ignored. False for a line
// that is short or starts otherwise.
bool ParseLine(const std::string& line, PassedLine* passed) {
  std::istringstream words(line);
  std::string word;
  return static_cast<bool>(words >> word) && word == "passed" &&
         static_cast<bool>(words >> passed->date >> passed->version >> passed->type >>
                           passed->source >> passed->options);
}

// The mount table's spelling of a field, as a line of the record keeps it.
std::string Escaped(const std::string& text) {
  std::string field;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char code[5];
      // A blank is 32, octal 040, and becomes \040: four characters and the closing zero fill
      // code.
      std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
      field += code;
    } else {
      field.push_back(c);
    }
  }
  // An empty field would vanish between the blanks and shift the later words in ParseLine, so a
  // dash holds its place.
  return field.empty() ? "-" : field;
}

// The options are compared as one text, so the same options in another order do not match. Date
// and version play no part.
bool SameMount(const PassedLine& line, const MountFacts& mount) {
  return line.type == Escaped(mount.type) && line.source == Escaped(mount.source) &&
         line.options == Escaped(mount.options);
}

bool CheckPassedOn(const MountFacts& mount, const std::string& passed_checks) {
  std::string text;
  if (!ReadRecords(passed_checks, &text)) return false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    PassedLine passed;
    if (ParseLine(line, &passed) && SameMount(passed, mount)) return true;
  }
  return false;
}

bool MooseFs(const MountFacts& mount) {
  return mount.type == "fuse.mfs" || mount.type == "fuse.moosefs" ||
         mount.source.rfind("mfs#", 0) == 0;
}

}  // namespace

std::string PassedChecksFile() {
  const char* named = std::getenv("ZEB_PASSED_CHECKS");
  // A relative value is ignored and the built-in path is used.
  return named != nullptr && named[0] == '/' ? named : kPassedChecksFile;
}

bool FindMount(const std::string& path, MountFacts* mount) {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  bool found = false;
  for (std::string line; std::getline(table, line);) {
    // "36 35 98:0 /root /mnt rw,noatime shared:1 - nfs4 server:/export rw,vers=4.2"
    std::vector<std::string> fields = Split(line, ' ');
    // Fields 0 to 5 are fixed and a varying number of optional ones follows, so the dash is
    // searched for. In the example it is field 7, with type, source and options in 8, 9 and 10.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // A line without the dash, or with fewer than three fields after it, is skipped.
    if (dash + 3 >= fields.size()) continue;
    std::string point = Unescaped(fields[4]);
    // The longest mount point above the path; of two on one point, the later.
    if (!Within(path, point) || (found && point.size() < mount->point.size())) continue;
    *mount = {point, Unescaped(fields[dash + 1]), Unescaped(fields[dash + 2]),
              fields[5] + "," + fields[dash + 3]};
    found = true;
  }
  return found;
}

bool NetworkMountType(const std::string& type) {
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
         type == "fuse" || type.rfind("fuse.", 0) == 0;
}

Status MountKeepsLocks(const std::string& type, const std::string& options) {
  bool nfs = type == "nfs" || type == "nfs4";
  bool smb = type == "cifs" || type == "smb3";
  std::string local;
  if (nfs && HasOption(options, "nolock")) local = "nolock";
  for (const char* option : {"local_lock=all", "local_lock=posix"}) {
    // A later match replaces the earlier one, so the message names a single option even where
    // several apply.
    if (nfs && HasOption(options, option)) local = option;
  }
  if (smb && HasOption(options, "nobrl")) local = "nobrl";
  if (type == "fuse.sshfs") local = "sshfs";
  if (local.empty()) return Status::Ok();
  return Status::Error("This " + type + " mount (" + local +
                       ") keeps locks on this machine only: stations on other machines would "
                       "not see them and would overwrite each other's changes. Mount it with "
                       "byte-range locks working (NFS without nolock or local_lock, SMB "
                       "without nobrl)");
}

Status MountServesAStore(const MountFacts& mount, const std::string& passed_checks) {
  Status verdict = MountKeepsLocks(mount.type, mount.options);
  if (verdict.ok() && MooseFs(mount)) {
    verdict = Status::Error(
        "This " + mount.type +
        " mount (MooseFS) may read a file another machine made longer as "
        "zeros or short: stations would damage the indexes. Run zeb-setup --check-shared on it "
        "on two machines; the stations start here once it passes");
  }
  // A recorded pass lifts either refusal, the one for locks as well as the one for MooseFS.
  if (verdict.ok() || CheckPassedOn(mount, passed_checks)) return Status::Ok();
  return verdict;
}

Status DirectoryServesAStore(const std::string& directory) {
  std::string path = directory;
  if (path.empty()) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return Status::Ok();
    path = here;
  }
  MountFacts mount;
  // Only a mount that was found and is of a network type gets a verdict; local file systems pass
  // without the record being read.
  if (!FindMount(path, &mount) || !NetworkMountType(mount.type)) return Status::Ok();
  return MountServesAStore(mount);
}

Status RecordPassedCheck(const MountFacts& mount, const std::string& passed_checks) {
  if (geteuid() != 0) {
    return Status::Error("Only the superuser can record the pass in " + passed_checks +
                         ": run the check as root");
  }
  // Only the last folder is made, so its parents must exist. For a file directly under "/" the
  // folder is empty and mkdir is left out.
  std::string folder = passed_checks.substr(0, passed_checks.rfind('/'));
  if (!folder.empty() && mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Status::FromErrno(errno, "Cannot make " + folder);
  std::string text;
  std::string kept;
  // Lines of other mounts are carried over. A record that ReadRecords refuses contributes nothing,
  // so the new one then holds this mount alone.
  if (ReadRecords(passed_checks, &text)) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      PassedLine passed;
      if (ParseLine(line, &passed) && !SameMount(passed, mount)) kept += line + "\n";
    }
  }
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  kept += std::string("passed ") + date + " " + SuiteVersion() + " " + Escaped(mount.type) + " " +
          Escaped(mount.source) + " " + Escaped(mount.options) + "\n";
  // Written whole beside it and put in its place, so that a reader sees the old
  // record or the new one.
  std::string temporary = passed_checks + ".new";
  // A file left by a run that stopped halfway would make the O_EXCL open below fail.
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, "Cannot write " + temporary);
  // The umask may have narrowed the mode at creation; 0644 lets every account read the record and
  // still meets the rule of KeptByTheSuperuser. A short write counts as a failure, and fsync comes
  // before the rename so that the name does not get a file whose data is not on the disk.
  bool written = fchmod(fd, 0644) == 0 &&
                 write(fd, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size()) &&
                 fsync(fd) == 0;
  // Saved before close, which may change errno.
  int error = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), passed_checks.c_str()) != 0) {
    // When the writing went well, the failure is that of rename, so its errno is taken before
    // unlink can change it.
    if (written) error = errno;
    unlink(temporary.c_str());
    return Status::FromErrno(error, "Cannot write " + passed_checks);
  }
  return Status::Ok();
}

}  // namespace platform

// DOS paths on Linux. A DOS path is an optional drive letter and colon followed by
// a file name ("C:ITEMS.DAT", "TCall.5", "ZbB1.MAS"). The drive letter picks a
// directory (ZEB_DRIVE_C ... ZEB_DRIVE_Z, each letter the current directory by
// default; the current drive is C) and the name is matched without regard to case
// against the files there, so files written by any program are found by any other.
// A name that does not exist yet keeps the spelling given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

struct stat;

namespace platform {

// The drive letter of the current drive ('C' until SetCurrentDrive changes it).
char CurrentDrive();
// Makes a drive current, as DOS does: a letter that names no usable drive (not a
// letter, or a drive whose directory does not exist) leaves the current drive.
void SetCurrentDrive(char letter);
// Directory a drive letter stands for; a failed status names the setting, where it
// points, and that it is not a directory (missing, or something else).
Status DriveDirectory(char letter, std::string* directory);
// True for a file name a DOS path may end in: blanks around it do not count; empty,
// ".", "..", and a name holding "/" or NUL are unusable.
bool IsUsableFileName(std::string_view name);
// Host path of a DOS path. A name that holds "/" or NUL, is empty, "." or "..",
// or a drive letter that is not a letter, is refused.
Status ResolveDosPath(std::string_view dos_path, std::string* host_path);
// Host path of a DOS path spelled as given, without looking at the directory: the
// file where the name is there exactly as written (names refused as ResolveDosPath
// refuses them).
Status GivenHostPath(std::string_view dos_path, std::string* host_path);
// As ResolveDosPath, also saying whether a file of that name is there (*found) and,
// where it is, what lstat says of it (*st: a link is not followed), from the same
// look-up: on a file server each look-up is a round trip. Where it is not found,
// errno says why (ENOENT where no such name is there).
Status ResolveDosPath(std::string_view dos_path, std::string* host_path, struct stat* st,
                      bool* found);
// A DOS path as messages name a file: by its path in the store. A file of the
// current directory (a drive without a setting) by its name ("C:ZbOper.Lst" is
// "ZbOper.Lst"), one of a drive set elsewhere by the path there
// ("/srv/data/ZbCust.IDX"); a path without a drive, or on a drive that stands for
// nothing usable, as given.
std::string ShownPath(std::string_view dos_path);
// Names of the regular files in the directory a drive stands for.
Status DriveFileNames(char letter, std::vector<std::string>* names);
// For the administrator's tools, which name a file by an ordinary host path
// (relative or absolute, "../store/ZbCust.IDX"): makes the current drive stand for
// the file's directory for the rest of the process, and gives the file's DOS path
// there ("ZbCust.IDX"; "C:a:b" for a name that would read as a drive and name), so
// that the files beside it are found as the stations find them. The path must end
// in a file name a DOS path can hold as it stands, and its directory must exist.
// The programs never call this: their names keep every check above.
Status DosPathOfHostFile(std::string_view host_path, std::string* dos_path);

// For the set-up of a new store, which writes it through the DOS paths as the
// programs will read it, but without making it the process's current directory:
// while one lives, a drive without a setting stands for directory (made absolute)
// in place of the current directory. One at a time; the programs never make one.
class ScopedDriveDefault {
 public:
  explicit ScopedDriveDefault(const std::string& directory);
  ~ScopedDriveDefault();
  ScopedDriveDefault(const ScopedDriveDefault&) = delete;
  ScopedDriveDefault& operator=(const ScopedDriveDefault&) = delete;
};

// Whether files can be made in the directory a drive stands for (false for a
// read-only medium, or one this account may not write).
bool DriveWritable(char letter);

// Makes a new folder open to this account alone, zeb-station-XXXXXX made by mkdtemp
// in the system's temporary folder (TMPDIR when it is an absolute path, else /tmp):
// *folder is its path.
Status MakeStationFolder(std::string* folder);

// A drive of the process's own, for files nothing needs once the process is done
// with them where the store cannot take them (a sort's output on a read-only
// store). Make gives a letter that no drive setting names and that is not among
// letters_in_use a new folder, made by mkdtemp in the system's temporary folder
// (TMPDIR when it is an absolute path, else /tmp) and open to this account alone;
// DOS paths on that letter lead there, in this process only (a program it starts
// does not inherit it), until the object ends, which removes the folder with the
// files in it. A second Make of the same object gives the same letter.
class PrivateDrive {
 public:
  PrivateDrive() = default;
  ~PrivateDrive();
  PrivateDrive(const PrivateDrive&) = delete;
  PrivateDrive& operator=(const PrivateDrive&) = delete;

  Status Make(std::string_view letters_in_use, char* letter);

 private:
  char letter_ = 0;
  std::string folder_;
};

}  // namespace platform

// The files of a store's archives, for the backup tool. An archive holds the
// store's passwords, and its folder may be one that the store's group can add to:
// an archive is written under a name of its own that only this account can open
// (NAME.part-PID, mode 0600) and given its mode (0640) and name only when whole; a
// file found in the folder is trusted only as far as its owner and kind say.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The folder a store's archives go to by default: "backups" beside the store
// directory (an absolute path without a trailing slash).
std::string DefaultArchiveFolder(const std::string& store);

// Opens final_path's staged name (staged_files.h), new, for this account alone.
Status OpenPrivateStagedFile(const std::string& final_path, int* fd);
// Makes the file at path, new (a name taken is refused; never through a link), with
// the store's mode and the group of folder, and opens it for writing.
Status MakeNewFile(const std::string& path, const std::string& folder, int* fd);
// Gives a file of a folder another name there, replacing any file of that name.
Status RenameFile(const std::string& from, const std::string& to);
// Gives an open file the group of the folder it was made in (as a set-group-ID
// folder would); where this account may not, it keeps the group it has.
void TakeFolderGroup(int fd, const std::string& folder);
// Sets the mode of an open file.
Status SetOpenFileMode(int fd, mode_t mode, const std::string& shown);

// Opens a file to read, refusing anything but a regular file: with follow_link
// false a symbolic link too. *bytes is its length.
Status OpenRegularFile(const std::string& path, bool follow_link, int* fd, uint64_t* bytes);
// Reads a store file whole for a copy of it: the last component of the path is
// never followed as a link, and anything but a regular file is refused naming it.
// On a network file system the bytes come from the server.
Status ReadStoreFile(const std::string& path, std::string* content);
// Writes all of bytes at the end of what fd has written so far.
Status WriteAllTo(int fd, std::string_view bytes, const std::string& shown);
// Waits for the disk and closes; a failure of either is the status.
Status SyncAndClose(int fd, const std::string& shown);
void CloseFile(int fd);

struct PathFacts {
  bool exists = false;
  bool regular = false;  // a regular file, not a link to one
  bool directory = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};
// What lies at the path itself (a link is not followed).
PathFacts FactsOf(const std::string& path);
uid_t ThisAccount();
// The names of the account and the group, or their numbers where they have none.
std::string AccountName(uid_t uid);
std::string GroupName(gid_t gid);

// Makes the folder with mode (set-group-ID, sticky bit and all, whatever the umask)
// and of the group. A folder there already is left as it is.
Status MakeFolder(const std::string& path, mode_t mode, gid_t group);

// Whether a process of that number runs on this machine.
bool ProcessRuns(int pid);

}  // namespace platform

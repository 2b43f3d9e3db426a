// The system's calls on files and folders for the code that makes and moves whole
// files (staged files, archives, the restore journal), each first told to the
// faults a test may have put under the file layers (block_file.h: FileFaults), so
// that a model of the disk sees every write, new name and flush a restore makes.
// The programs install no faults, and each call then asks no more than whether
// there are any. The block and random files report on their own.
//
// A name is given twice: as the call takes it (a folder's descriptor, or AT_FDCWD,
// and the name in it), and as the host path it stands for, which is what a model
// knows files by. Each returns what the system call does (errno set on failure);
// a change the faults drop reports success without being made.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

int ReportedRename(int from_at, const char* from, int to_at, const char* to,
                   const std::string& from_path, const std::string& to_path);
// A second name `to` for the file `from`.
int ReportedLink(int from_at, const char* from, int to_at, const char* to,
                 const std::string& from_path, const std::string& to_path);
// flags as unlinkat takes them: AT_REMOVEDIR removes a folder.
int ReportedUnlink(int at, const char* name, int flags, const std::string& path);
int ReportedMakeFolder(int at, const char* name, mode_t mode, const std::string& path);
// openat; a file opened with leave to create it is reported as made (or found).
int ReportedOpen(int at, const char* name, int flags, mode_t mode, const std::string& path);
// For a file opened by other means with leave to create it (open_shared.h's
// OpenShared): reports it made, where faults are installed.
void ReportMade(int fd, const std::string& path);

// Writes all of bytes at offset; false with errno set on failure.
bool ReportedWrite(int fd, long long offset, std::string_view bytes, const std::string& path);
// Waits until the file's data is on the disk; a signal does not end the wait.
bool ReportedFlush(int fd, const std::string& path);
// The same for a folder's names (files made, removed, renamed in it).
bool ReportedFlushNames(int folder_fd, const std::string& path);

}  // namespace platform

// What the programs create in a store belongs to the store's group: files get mode
// 0660 and folders 0770 (keeping the set-group-ID bit that hands the store's group
// on to what is made inside), whatever the umask of the user who runs the program.
// The station file holds both passwords in the clear, so nothing of a store may be
// readable by users outside its group.
//
// The mode is set on each file this layer creates (rather than by changing the
// process's umask at start): it then holds for every program and tool that uses
// the layer, for the files it makes and for no others, and a file that exists keeps
// the mode it has. Every creation path of the platform layer goes through here.
//
// Every account of the group may write the store directory, so whatever lies at a
// name there may have been put there by any of them: a link to another account's
// file, a pipe that blocks whoever opens it. Every open of a file in a store goes
// through OpenShared, which never follows a link at the name itself (the folders
// on the way are the administrator's) and opens only a regular file (or, for the
// printer the settings name, a device or a pipe), so that nothing is read from or
// written to a file the name was made to point at, and no open waits for a pipe.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// What an open takes: a regular file, or also a character device or a pipe (the
// printer destination a station's settings name).
enum class SharedKind { kFile, kFileOrDevice };
// open(2) of path with flags (O_CREAT, O_EXCL, O_TRUNC as open takes them). A file
// this call creates gets mode 0660. Returns the descriptor, or -1 with errno set:
// ELOOP where a link lies at the name, EISDIR for a folder, ENXIO for anything
// else that is not of the kind, and EAGAIN where the file vanished and came back
// between the open and the creation, round after round (a retry never goes on
// for ever).
int OpenShared(const std::string& path, int flags, SharedKind kind = SharedKind::kFile);
// The same for a name in the folder open as directory_fd.
int OpenSharedAt(int directory_fd, const std::string& name, int flags,
                 SharedKind kind = SharedKind::kFile);
// The system's words for an error of OpenShared, or of a call on what it opened,
// except where those would not say why OpenShared refused the file.
std::string SharedFileWords(int error);
// The failure of such a call: what, a colon and those words, of the kind the
// error stands for.
Status SharedFileFailure(int error, const std::string& what);
// Makes the folder with mode 0770 (set-group-ID kept where the parent passes it
// on). A folder that exists is left as it is; a link at the name is refused
// (ELOOP). Returns 0, or -1 with errno set.
int MakeSharedFolder(const std::string& path);

// The store directory itself: made when missing (parents too), given to group when
// one is named, and set to mode 2770 so that only the owner and the group can use
// it and the group stays with every file made in it.
Status MakeStoreDirectory(const std::string& directory, const std::string& group);

}  // namespace platform

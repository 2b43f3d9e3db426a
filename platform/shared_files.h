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
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// open(2) of path with flags (O_CREAT, O_EXCL, O_TRUNC as open takes them). A file
// this call creates gets mode 0660. Returns the descriptor, or -1 with errno set.
int OpenShared(const std::string& path, int flags);
// Makes the folder with mode 0770 (set-group-ID kept where the parent passes it
// on). A folder that exists is left as it is. Returns 0, or -1 with errno set.
int MakeSharedFolder(const std::string& path);

// The store directory itself: made when missing (parents too), given to group when
// one is named, and set to mode 2770 so that only the owner and the group can use
// it and the group stays with every file made in it.
Status MakeStoreDirectory(const std::string& directory, const std::string& group);

}  // namespace platform

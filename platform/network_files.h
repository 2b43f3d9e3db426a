// Files on a network file system whose client keeps pages in this machine's cache
// and does not drop them when another machine changes the file: a FUSE client
// (GlusterFS), NFS, SMB. The locks between stations hold across machines there,
// but the bytes do not follow them: a station that takes a lock can read what the
// file held before another machine's last change. The readers of this layer
// therefore drop the cached pages of what they are about to read, and the writers
// wait for each write to reach the server, but only on such a file system: a local
// directory's cache is the file itself, and pays nothing.
#pragma once

#include <sys/types.h>

namespace platform {

// Whether the file behind fd lies on such a file system (measured once per open).
bool OnNetworkFileSystem(int fd);

// Drops this machine's cached pages over [offset, offset + length) (length 0: to
// the end), so that the next read of them asks the server.
void DropCachedPages(int fd, off_t offset, off_t length);

}  // namespace platform

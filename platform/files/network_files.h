// Files on a network file system whose client keeps pages in this machine's cache
// and does not drop them when another machine changes the file: a FUSE client
// (GlusterFS), NFS, SMB. The locks between stations hold across machines there,
// but the bytes do not follow them: a station that takes a lock can read what the
// file held before another machine's last change. The readers of this layer
// therefore drop the cached pages of what they are about to read, and the writers
// wait for each write to reach the server, but only on such a file system: a local
// directory's cache is the file itself, and pays nothing.
#pragma once

namespace platform {

// Whether the file behind fd lies on such a file system (measured once per open).
// When it does, reads of it are also marked random: each read then fetches the
// pages it needs and no more (the cache is dropped before the next one anyway).
bool OnNetworkFileSystem(int fd);

// Drops this machine's cached pages of the whole file, so that the next read asks
// the server. The whole file: the system keeps a page only partly inside a range it
// is asked to drop, and a record lies within a page.
void DropCachedPages(int fd);

}  // namespace platform

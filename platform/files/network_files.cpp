#include "platform/files/network_files.h"

#include <fcntl.h>
#include <sys/vfs.h>

namespace platform {
namespace {

// The f_type of statfs for each (linux/magic.h and the SMB client's own).
constexpr long kFuse = 0x65735546;
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517B;
constexpr long kCifs = 0xFF534D42;
constexpr long kSmb2 = 0xFE534D42;

}  // namespace

bool OnNetworkFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  long type = static_cast<long>(fs.f_type);
  bool network = type == kFuse || type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
  if (network) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return network;
}

void DropCachedPages(int fd) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace platform

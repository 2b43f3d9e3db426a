/*
 * Gives a test its own small tmpfs on a fresh directory, which can be filled up or made read-only.
 * The constructor only makes the directory; Mount must succeed before MakeReadOnly, Fill or
 * CopyFrom act on the small file system. The destructor unmounts before it removes the directory.
 */
#include "tests/support/small_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testing_support {

SmallMount::SmallMount() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zebmount-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a mount point");
  path_ = pattern;
}

SmallMount::~SmallMount() {
  char cwd[PATH_MAX];
  // Searching back from position 0 makes this a test for a prefix. A current directory inside the
  // mount would keep it busy.
  if (getcwd(cwd, sizeof(cwd)) != nullptr && std::string(cwd).rfind(path_, 0) == 0) {
    if (chdir(std::filesystem::path(path_).parent_path().c_str()) != 0) return;
  }
  Unmount();
  rmdir(path_.c_str());
}

void SmallMount::Unmount() {
  // A mount that is still in use refuses the plain unmount; detaching it lazily takes it out of
  // the tree at once.
  if (mounted_ && umount2(path_.c_str(), 0) != 0) umount2(path_.c_str(), MNT_DETACH);
  mounted_ = false;
}

bool SmallMount::Mount(int kilobytes, std::string* why) {
  // Without this a second call would stack a new mount on top of the old one.
  Unmount();
  kilobytes_ = kilobytes;
  std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = std::string("mount -t tmpfs: ") + std::strerror(errno);
    return false;
  }
  mounted_ = true;
  return true;
}

bool SmallMount::MakeReadOnly(std::string* why) {
  std::string options = "size=" + std::to_string(kilobytes_) + "k";
  // A remount replaces the mount flags, so nosuid and nodev are given again.
  if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
            options.c_str()) != 0) {
    *why = std::string("mount -o remount,ro: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void SmallMount::Fill() const {
  int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make the filler file");
  std::vector<char> block(4096, 'x');
  // Writes go on at one size until the disk is full, then the size halves from 4096 down to 1, and
  // a failure at 1 ends the loop. An error other than ENOSPC ends it at once.
  for (size_t size = block.size(); size > 0;) {
    ssize_t n = write(fd, block.data(), size);
    // What is left of the last block goes byte by byte.
    if (n < 0) size = errno == ENOSPC ? (size > 1 ? size / 2 : 0) : 0;
  }
  close(fd);
}

void SmallMount::CopyFrom(const std::string& directory) const {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    // copy_file throws when the target already exists or the space runs out.
    std::filesystem::copy_file(entry.path(), path_ + "/" + entry.path().filename().string());
  }
}

}  // namespace testing_support

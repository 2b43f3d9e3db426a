// A small file system of a test's own (a tmpfs of a few hundred kilobytes, mounted
// on a fresh directory and taken away afterwards): to show what a program does on a
// full disk or on read-only media. Mounting takes the right to mount (root); where
// the test does not have it, Mount says why and the test skips.
#pragma once

#include <string>

namespace testing_support {

class SmallMount {
 public:
  SmallMount();
  // Leaves the mount first when the current directory is inside it, unmounts it and
  // removes the directory.
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  // Mounts an empty file system of kilobytes (a fresh one each call). False, with
  // the system's reason in why, when this machine does not let the test mount.
  bool Mount(int kilobytes, std::string* why);
  // The mounted file system, read-only from now on.
  bool MakeReadOnly(std::string* why);
  // Takes up every free block with one file, so that the next write needing a
  // block fails with "No space left on device".
  void Fill() const;
  // Copies the regular files of directory into the mount (they must fit).
  void CopyFrom(const std::string& directory) const;

  const std::string& path() const { return path_; }

 private:
  void Unmount();
  std::string path_;
  bool mounted_ = false;
  int kilobytes_ = 0;
};

}  // namespace testing_support

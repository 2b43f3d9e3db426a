// The scratch directory of a fuzz target whose code under test can only work on
// files (the index kit's files): made on first use under TMPDIR, the directory the
// current drive stands for from then on (so the fuzzer's own current directory,
// where it keeps its corpus and crash files, is left alone), and removed when the
// target ends. run.sh gives each target a TMPDIR of its own, on a RAM file system
// where the machine has one, and removes it whatever way the target ended. The
// index kit's flushes are off there: no fuzz run loses its power, and waiting for
// the disk would set the pace.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzz {

class Scratch {
 public:
  Scratch() : path_((std::filesystem::temp_directory_path() / "zebfuzz-XXXXXX").string()) {
    if (mkdtemp(path_.data()) == nullptr) abort();
    setenv("ZEB_DRIVE_C", path_.c_str(), 1);
    setenv("ZEB_SYNC", "off", 1);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& ScratchDirectory() {
  static Scratch scratch;
  return scratch.path();
}

// A file of the scratch directory by name.
inline std::string InScratch(const std::string& name) {
  return ScratchDirectory() + "/" + name;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz

// What a store directory holds, for tests that compare it before and after: each
// entry but the lock folder, a regular file by the checksum of its bytes and
// anything else (a folder, a link) by kind.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/backup/manifest.h"

namespace testing_support {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::map<std::string, std::string> StoreEntries(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name == ".locks") continue;
    entries[name] = entry.is_regular_file() && !entry.is_symlink()
                        ? tools::backup::Sha256Hex(FileBytes(entry.path()))
                        : "(not a file)";
  }
  return entries;
}

}  // namespace testing_support

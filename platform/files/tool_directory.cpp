/*
 * Moves the process into a store directory and makes paths absolute; a path relative to the
 * starting directory must go through AbsolutePath before EnterStoreDirectory changes the base.
 */
#include "platform/files/tool_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

Status EnterStoreDirectory(const std::string& directory, bool every_drive) {
  if (chdir(directory.c_str()) != 0) {
    return Status::Error("Cannot use the store directory " + directory + ": " + ErrorWords(errno));
  }
  if (every_drive) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string setting = std::string("ZEB_DRIVE_") + letter;
      unsetenv(setting.c_str());
    }
  }
  return Status::Ok();
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Dots are resolved as text, without following links: "../b" from /srv/a becomes /srv/b.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace platform

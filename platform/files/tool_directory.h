// For the administrator's tools that work on a store named on their command line:
// the store directory becomes the current directory, as it is for a station.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// Makes directory the current directory. With every_drive, every drive stands for
// it as well (the drive settings are dropped for this process): for a store's files
// gathered in one directory, as a restored copy is.
Status EnterStoreDirectory(const std::string& directory, bool every_drive);

// The absolute form of a path, from the current directory as it is now.
std::string AbsolutePath(const std::string& path);

}  // namespace platform

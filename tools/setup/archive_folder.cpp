/*
 * Makes the folder for a store's backups with the store directory's own group, and turns a failure
 * into a message with the command that does it by hand.
 */
#include "tools/setup/archive_folder.h"

#include "platform/files/archive_files.h"
#include "platform/files/tool_directory.h"

namespace tools::setup {

constexpr mode_t kArchiveFolderMode = 03770;

std::string PrepareArchiveFolder(const std::string& store) {
  std::string directory = platform::AbsolutePath(store);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  std::string folder = platform::DefaultArchiveFolder(directory);
  // Whatever already stands there is left as it is, its mode and group included.
  if (platform::FactsOf(folder).exists) return "";
  std::string group = platform::GroupName(platform::FactsOf(directory).group);
  platform::Status made =
      platform::MakeFolder(folder, kArchiveFolderMode, platform::FactsOf(directory).group);
  if (!made.ok()) {
    return "The folder for the store's backups is not made: " + made.message() +
           "; as root: install -d -g " + group + " -m 3770 " + folder;
  }
  return "";
}

}  // namespace tools::setup

/*
 * Builds and recognises the names of a store's archives in a folder. FreeArchiveName composes the
 * form that ParseName takes apart, so the two must change together. StoreArchives and
 * LeftStagedArchives look at the folder's own entries, not into its subfolders, and return sorted
 * lists; a folder that cannot be opened gives an empty list, not an error.
 */
#include "tools/backup/archive_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "platform/files/archive_files.h"

namespace tools::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".tar.zst";
constexpr std::string_view kStaged = ".part-";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The stamp and the number of a second archive in the same second (1 for the
// first) of a name of the store's archives; false for any other name.
bool ParseName(std::string_view name, std::string_view store, std::string* stamp, int* number) {
  // The length is tested first, so that the index and the substr calls after it stay in range and
  // the middle is not empty.
  if (name.size() <= store.size() + 1 + kExtension.size() ||
      name.substr(0, store.size()) != store || name[store.size()] != '-' ||
      name.substr(name.size() - kExtension.size()) != kExtension)
    return false;
  std::string_view middle =
      name.substr(store.size() + 1, name.size() - store.size() - 1 - kExtension.size());
  if (middle.size() < 15 || !AllDigits(middle.substr(0, 8)) || middle[8] != '-' ||
      !AllDigits(middle.substr(9, 6)))
    return false;
  *stamp = std::string(middle.substr(0, 15));
  *number = 1;
  if (middle.size() == 15) return true;
  // 22 characters are the stamp, a dash and up to six digits, which keeps std::stoi in range. A
  // stamp with "-2" has 17 and gives 2; a lone dash fails, as AllDigits refuses empty text.
  if (middle[15] != '-' || !AllDigits(middle.substr(16)) || middle.size() > 22) return false;
  *number = std::stoi(std::string(middle.substr(16)));
  return true;
}

}  // namespace

std::string FreeArchiveName(const std::string& folder, const std::string& store,
                            const std::string& stamp) {
  // The name is free only at this moment and nothing reserves it, so the writer must still refuse
  // a taken one.
  for (int number = 1;; ++number) {
    std::string name = folder + "/" + store + "-" + stamp +
                       (number == 1 ? "" : "-" + std::to_string(number)) + std::string(kExtension);
    if (!platform::FactsOf(name).exists) return name;
  }
}

std::vector<ArchiveName> StoreArchives(const std::string& folder, const std::string& store) {
  std::vector<ArchiveName> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    ArchiveName archive;
    if (ParseName(entry.path().filename().string(), store, &archive.stamp, &archive.number)) {
      archive.path = entry.path().string();
      found.push_back(archive);
    }
  }
  // Stamps have a fixed width and run from year to second, so text order is time order. The number
  // is compared as an integer, which puts 10 after 9.
  std::sort(found.begin(), found.end(), [](const ArchiveName& a, const ArchiveName& b) {
    return std::tie(a.stamp, a.number, a.path) < std::tie(b.stamp, b.number, b.path);
  });
  return found;
}

std::vector<std::string> LeftStagedArchives(const std::string& folder, const std::string& store,
                                            const std::string& archive_name) {
  std::vector<std::string> left;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    size_t mark = name.rfind(kStaged);
    if (mark == std::string::npos || !AllDigits(name.substr(mark + kStaged.size()))) continue;
    std::string archive = name.substr(0, mark);
    std::string stamp;
    int number = 0;
    // A given archive_name need not have the form of the store's names, so it is matched as it
    // stands.
    if ((archive_name.empty() || archive != archive_name) &&
        !ParseName(archive, store, &stamp, &number))
      continue;
    std::string pid = name.substr(mark + kStaged.size());
    platform::PathFacts facts = platform::FactsOf(entry.path().string());
    // Nine digits at most keep std::stoi within an int, so that test must precede the conversion.
    // A file whose process still runs may be in the middle of being written.
    if (!facts.regular || facts.owner != platform::ThisAccount() || pid.size() > 9 ||
        platform::ProcessRuns(std::stoi(pid)))
      continue;
    left.push_back(entry.path().string());
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace tools::backup

/*
 * Builds archive names and recognises them again, so that a store's archives can be put in order
 * of age and the oldest deleted. ParseName splits a name into stamp and number, StoreArchives
 * sorts by these, and KeepNewest deletes from the front of that list. Age is thus read from the
 * name, not from the file's times.
 */
#include "tools/backup/archive_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace tools::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".tar.zst";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The stamp and the number of a second archive in the same second (1 for the
// first) of a name of the store's archives; false for any other name.
bool ParseName(std::string_view name, std::string_view store, std::string* stamp, int* number) {
  // At least one character must remain between the dash and the extension, which also keeps the
  // index and the substr calls within the name.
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
  // At most 22 characters leave six digits after the second dash, so std::stoi gets 999999 at most
  // and cannot overflow.
  if (middle[15] != '-' || !AllDigits(middle.substr(16)) || middle.size() > 22) return false;
  *number = std::stoi(std::string(middle.substr(16)));
  return true;
}

}  // namespace

std::string FreeArchiveName(const std::string& folder, const std::string& store,
                            const std::string& stamp) {
  for (int number = 1;; ++number) {
    std::string name = folder + "/" + store + "-" + stamp +
                       (number == 1 ? "" : "-" + std::to_string(number)) + std::string(kExtension);
    std::error_code error;
    if (!fs::exists(name, error)) return name;
  }
}

std::vector<std::string> StoreArchives(const std::string& folder, const std::string& store) {
  std::vector<std::tuple<std::string, int, std::string>> found;
  std::error_code error;
  // A folder that cannot be opened yields no entries, so the result is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string stamp;
    int number = 0;
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && ParseName(name, store, &stamp, &number)) {
      found.emplace_back(stamp, number, entry.path().string());
    }
  }
  // Stamps have a fixed width, so text order is time order; the number is compared as an int,
  // which puts 10 after 2.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (const auto& [stamp, number, path] : found) paths.push_back(path);
  return paths;
}

platform::Status KeepNewest(const std::string& folder, const std::string& store, size_t keep,
                            std::vector<std::string>* removed) {
  removed->clear();
  std::vector<std::string> archives = StoreArchives(folder, store);
  // Adding keep to i avoids an unsigned subtraction that would wrap with fewer archives than keep.
  // Five archives and keep 3 remove indexes 0 and 1.
  for (size_t i = 0; i + keep < archives.size(); ++i) {
    std::error_code error;
    fs::remove(archives[i], error);
    if (error) {
      return platform::Status::Error("Cannot remove the old archive " + archives[i] + ": " +
                                     error.message());
    }
    removed->push_back(archives[i]);
  }
  return platform::Status::Ok();
}

}  // namespace tools::backup

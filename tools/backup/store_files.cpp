/*
 * Works out what a backup of the store in the current directory has to take: the files, the index
 * and map pairs, and the record locks that go with them. ListStore loads the file table and the
 * station settings, then hands the layout to ListFiles, which walks the configuration files, the
 * table's entries and the category file. One Lister sees every path, so duplicates and name
 * clashes are found across the whole store. After a failure the layout may be partly filled.
 */
#include "tools/backup/store_files.h"

#include <set>

#include "data/index_access.h"
#include "data/sales_totals.h"
#include "data/store_format.h"
#include "platform/files/archive_files.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/files/tool_directory.h"
#include "platform/program/program.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "tools/backup/guard.h"

namespace tools::backup {
namespace {

// The configuration files, read from the store directory; the first three every
// store has.
const char* const kRequiredConfiguration[] = {data::store::kFileTableFile,
                                              data::store::kStationFile, data::store::kCompanyFile};
const char* const kOptionalConfiguration[] = {data::store::kSingleMachineMarker,
                                              data::store::kKeyFile, data::store::kAccessFile};

// Record numbers given to services::RecordLock: 0 asks for the lock on a file as a whole, 1 for
// the edit lock of a settings file.
constexpr int kWholeFile = 0;
constexpr int kSettingsEditRecord = 1;

class Lister {
 public:
  // Adds the file when it exists; false with *status set when it cannot be used.
  bool Add(const std::string& dos_path, bool required, StoreFile* added, platform::Status* status) {
    StoreFile file;
    file.dos_path = dos_path;
    platform::Status resolved = platform::ResolveDosPath(dos_path, &file.host_path);
    if (!resolved.ok()) {
      *status = resolved;
      return false;
    }
    // A link in the store could copy any file the administrator may read into the
    // archive, or put one there on a restore: refused, whatever it points at.
    platform::PathFacts facts = platform::FactsOf(file.host_path);
    if (facts.exists && !facts.regular) {
      *status = platform::Status::Error(
          platform::AbsolutePath(file.host_path) + " is " +
          (facts.directory ? "a directory" : "a link or a special file") +
          ", no file of a store; remove it (a store file is always a regular file)");
      return false;
    }
    // An absent optional file is no failure: the result is true and *added stays as it was, so the
    // caller tells it by the empty name.
    if (!facts.exists) {
      if (required) *status = platform::Status::Error("The store has no " + dos_path);
      return !required;
    }
    // This must come before the name test, or a second mention of the same file would be refused
    // as a name clash. *added stays untouched here too.
    if (seen_host_.count(file.host_path) != 0) return true;  // named twice in the table
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    file.name = file.host_path.substr(file.host_path.rfind('/') + 1);
    // Names are compared without regard to case: Stock.dat on one drive and STOCK.DAT on another
    // clash.
    if (!names_.insert(services::UpperCase(file.name)).second) {
      *status = platform::Status::Error("Two files of the store are named " + file.name +
                                        " on different drives; an archive cannot hold both");
      return false;
    }
    seen_host_.insert(file.host_path);
    *added = file;
    return true;
  }

 private:
  std::set<std::string> names_;
  std::set<std::string> seen_host_;
};

platform::Status ListFiles(StoreLayout* layout) {
  Lister lister;
  platform::Status status;
  auto add_plain = [&](const std::string& dos_path, bool required, bool settings,
                       int record_length = 0) {
    StoreFile file;
    if (!lister.Add(dos_path, required, &file, &status)) return false;
    // No name means the file is absent or already listed, so it gets neither an entry nor a second
    // set of locks.
    if (file.name.empty()) return true;
    file.record_length = record_length;
    layout->files.push_back(file);
    layout->record_locks.push_back(
        {services::RecordLock(dos_path, kWholeFile), "the whole-file lock of " + file.name});
    if (settings) {
      layout->record_locks.push_back(
          {services::RecordLock(dos_path, kSettingsEditRecord), "the edit lock of " + file.name});
    }
    return true;
  };
  for (const char* name : kRequiredConfiguration) {
    if (!add_plain(name, true, false)) return status;
  }
  for (const char* name : kOptionalConfiguration) {
    if (!add_plain(name, false, false)) return status;
  }
  for (int entry = 1; entry <= startup::kFileCount; ++entry) {
    if (services::TrimBlanks(layout->file_table[startup::kFileName][entry]).empty()) continue;
    data::FileLocation location = startup::ResolveFile(layout->file_table, entry);
    bool settings = entry == startup::kRetailControlFile || entry == startup::kArControlFile;
    // The count tells afterwards whether add_plain appended this entry's data file; only then is
    // back() that file and its name right for the index.
    size_t before = layout->files.size();
    if (!add_plain(location.data_path, false, settings, settings ? 0 : location.record_length))
      return status;
    if (location.index_path.empty()) continue;
    StoreIndex index;
    index.entry = entry;
    index.record_length = location.record_length;
    if (layout->files.size() > before) index.data_name = layout->files.back().name;
    if (!lister.Add(location.index_path, false, &index.index, &status)) return status;
    // Without an index file its map is not asked for; with one, the map is required, and its
    // absence ends the listing.
    if (index.index.name.empty()) continue;
    if (!lister.Add(location.map_path, true, &index.map, &status)) return status;
    layout->indexes.push_back(index);
  }
  // The path is derived from the price list's data path, so the category file follows the price
  // list to whichever drive the table gives.
  std::string category = data::CategoryFilePath(
      startup::ResolveFile(layout->file_table, startup::kPriceListFile).data_path);
  if (!add_plain(category, false, false)) return status;
  return platform::Status::Ok();
}

}  // namespace

platform::Status ListStore(StoreLayout* layout) {
  *layout = StoreLayout{};
  services::StationSettingList settings;
  platform::Status status = Guarded([&] {
    startup::LoadFileTable(data::store::kFileTableFile, false, layout->file_table);
    std::string station_file;
    platform::Status read = platform::ReadWholeFile(data::store::kStationFile, &station_file);
    if (!read.ok()) startup::ConfigurationError(data::store::kStationFile, read.message());
    startup::ReadStationFile(station_file, settings);
  });
  if (!status.ok()) return status;
  layout->stations = std::stoi(settings[services::kStationCount]);
  return ListFiles(layout);
}

}  // namespace tools::backup

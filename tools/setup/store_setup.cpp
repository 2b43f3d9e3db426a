#include "tools/setup/store_setup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>
#include <vector>

#include "data/index_access.h"
#include "data/indexkit/create.h"
#include "data/store_format.h"
#include "data/transaction.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/files/shared_files.h"
#include "platform/program/program.h"
#include "platform/settings/settings.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "tools/setup/demo_controls.h"
#include "tools/setup/demo_store.h"
#include "tools/setup/local_staging.h"
#include "tools/setup/new_store_files.h"

namespace tools::setup {
namespace {

using data::store::kMostStations;
using data::store::kStationRecordLength;
using data::store::kStoreFiles;
using data::store::StoreFile;

// The menu's password field takes 8 characters and compares them in upper case.
constexpr size_t kPasswordLength = 8;

std::string StoredPassword(const std::string& typed) {
  return services::UpperCase(services::TrimBlanks(typed));
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string StationFileBytes(const StoreOptions& options, const std::string& manager,
                             const std::string& comptroller) {
  auto record = [](const std::string& line) {
    std::string bytes = line + "\r\n";
    bytes.resize(kStationRecordLength, ' ');
    return bytes;
  };
  std::string bytes = record(std::to_string(options.stations) + "," + manager + "," + comptroller);
  for (int station = 1; station <= kMostStations; ++station) {
    // Printer type 1 on every station; the demo's first station also has a cash drawer.
    bytes += record(options.demo && station == 1 ? "1,1,0,0,0,0" : "1,0,0,0,0,0");
  }
  return bytes;
}

std::string CompanyFileText(bool demo) {
  std::array<std::string, 8> items = {"1", "Your Store Name", "", "", "", "", "", ""};
  if (demo) {
    items = {"1",
             "Sparkle Dry Cleaners",
             "1420 Main Street",
             "(555) 555-0142",
             "Springfield",
             "IL",
             "627011234",
             "Open 7 To 7 Mon-Sat"};
  }
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + Quoted(items[i]);
  return text + "\r\n";
}

// The file table of a new store, as DefaultFileTableText gives it.
startup::FileTableContents DefaultFileTable() {
  startup::FileTableContents table;
  platform::TextReader reader;
  reader.Assign(DefaultFileTableText());
  for (int entry = 1; entry <= startup::kFileCount; ++entry) {
    for (int item = 0; item <= startup::kIndexSettingItem; ++item) {
      reader.Next(&table[item][entry]);
    }
  }
  return table;
}

// The demo goes through the index layer as the programs do, and that layer ends the
// program when the index kit finds the disk full: here that end is the set-up's
// failure, in words, with what the kit said.
platform::Status FillDemo(const std::string& directory, int customers, int stations) {
  platform::FlushesOff new_store;
  // The demo goes in through drive C, as the programs reach their files; drive C
  // stands for the new store while it is written, whatever the current directory.
  platform::ScopedDriveDefault drive_c(directory);
  std::string notice;
  platform::Status::Kind notice_kind = platform::Status::Kind::kOk;
  data::SetIndexNoticeHandler(
      [&](const std::string& text, const std::string& detail, platform::Status::Kind kind) {
        notice.clear();
        for (char c : services::TrimBlanks(text)) {
          if (c != ' ' || notice.empty() || notice.back() != ' ') notice += c;
        }
        if (!detail.empty()) notice += " (" + detail + ")";
        notice_kind = kind;
      });
  platform::Status status;
  try {
    const startup::FileTableContents table = DefaultFileTable();
    status = FillDemoStore(table, customers);
    if (status.ok()) status = WriteDemoControls(table, stations);
  } catch (const platform::ProgramEnd& end) {
    std::string why = end.outcome.message;
    if (why.empty()) why = "the index kit's notice " + notice;
    if (notice_kind == platform::Status::Kind::kNoSpace) why = "No space left on device: " + why;
    status = platform::Status::OfKind(notice_kind, "Cannot write the demo store: " + why);
  }
  data::SetIndexNoticeHandler(data::IndexNoticeHandler());
  return status;
}

std::string FileTableText(const std::array<long long, kStoreFiles.size()>& capacities) {
  std::string text;
  for (size_t i = 0; i < kStoreFiles.size(); ++i) {
    const StoreFile& file = kStoreFiles[i];
    text += Quoted(file.title) + ",C,C," + std::to_string(capacities[i]) + "," +
            std::to_string(file.record_length) + "," + file.name + "," +
            std::to_string(file.index) + "\r\n";
  }
  return text;
}

// The capacity of each file: its usual one, or, for a file the demo filled past
// three quarters of that, one it fills to three quarters (in thousands of records),
// so that the menu's capacity check does not find a new demo store full. The
// check counts a file's index and map files with its data.
std::array<long long, kStoreFiles.size()> CapacitiesFor(const std::string& directory) {
  constexpr long long kRound = 1000;
  std::array<long long, kStoreFiles.size()> capacities;
  for (size_t i = 0; i < kStoreFiles.size(); ++i) {
    const StoreFile& file = kStoreFiles[i];
    capacities[i] = file.capacity;
    if (file.record_length <= 0) continue;
    std::vector<std::string> names = {file.name};
    if (file.index > 0) {
      std::string stem(file.name, std::string_view(file.name).find('.') + 1);
      names.push_back(stem + "IDX");
      names.push_back(stem + "MAP");
    }
    long long bytes = 0;
    for (const std::string& name : names) {
      std::error_code missing;
      uintmax_t size = std::filesystem::file_size(std::filesystem::path(directory) / name, missing);
      if (!missing) bytes += static_cast<long long>(size);
    }
    long long records = (bytes + file.record_length - 1) / file.record_length;
    long long needed = (records * 4 / 3 + kRound - 1) / kRound * kRound;
    capacities[i] = std::max(capacities[i], needed);
  }
  return capacities;
}

// The names in a directory (none when it does not exist).
std::set<std::string> EntriesOf(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// After a failed set-up: takes away what it made (the files that were not in the
// directory before, and the directory when it made it), so that a full disk leaves
// nothing half-made behind; says what could not be taken away.
platform::Status Undo(const platform::Status& failure, const std::string& directory,
                      bool directory_was_there, const std::set<std::string>& before) {
  std::vector<std::string> left;
  bool made_any = false;
  for (const std::string& name : EntriesOf(directory)) {
    if (before.count(name) != 0) continue;
    made_any = true;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(directory) / name, error);
    if (error) left.push_back(name);
  }
  std::error_code error;
  if (!directory_was_there && std::filesystem::exists(directory, error)) {
    made_any = true;
    if (left.empty() && !std::filesystem::remove(directory, error)) left.push_back(".");
  }
  if (!made_any) return failure;
  if (left.empty()) {
    return platform::Status::OfKind(
        failure.kind(), failure.message() + "; nothing of the new store is left in " + directory);
  }
  std::string names;
  for (const std::string& name : left) names += (names.empty() ? "" : ", ") + name;
  return platform::Status::OfKind(failure.kind(), failure.message() + "; left in " + directory +
                                                      " and to be removed by hand: " + names);
}

}  // namespace

std::string DefaultFileTableText() {
  std::array<long long, kStoreFiles.size()> capacities;
  for (size_t i = 0; i < kStoreFiles.size(); ++i) capacities[i] = kStoreFiles[i].capacity;
  return FileTableText(capacities);
}

platform::Status CreateStore(const std::string& directory, const StoreOptions& options) {
  if (options.stations < 1 || options.stations > kMostStations) {
    return platform::Status::Error("The number of stations must be from 1 to " +
                                   std::to_string(kMostStations));
  }
  std::string manager = StoredPassword(options.manager_password);
  std::string comptroller = StoredPassword(options.comptroller_password);
  if (options.demo) {
    if (manager.empty()) manager = "MANAGER";
    if (comptroller.empty()) comptroller = "OWNER";
  }
  int customers = options.customers == 0 ? kDemoCustomers : options.customers;
  if (options.demo) {
    if (customers < 1 || customers > data::store::kMostRecords) {
      return platform::Status::Error("The number of demo customers must be from 1 to " +
                                     std::to_string(data::store::kMostRecords));
    }
    std::string drive;
    platform::Status usable = platform::DriveDirectory('C', &drive);
    if (!usable.ok()) return usable;
    if (drive != ".") {
      return platform::Status::Error(
          "ZEB_DRIVE_C is set: a demo store keeps its data in its own directory; unset it");
    }
  }
  for (const std::string& password : {manager, comptroller}) {
    if (password.empty() || password.size() > kPasswordLength ||
        password.find_first_of(",\"\r\n") != std::string::npos) {
      return platform::Status::Error(
          "A password has 1 to 8 characters (letters, digits, no comma or quote)");
    }
  }
  if (std::filesystem::exists(directory + "/" + data::store::kFileTableFile) ||
      std::filesystem::exists(directory + "/" + services::UpperCase(data::store::kFileTableFile))) {
    return platform::Status::Error(directory + " already holds a store");
  }
  std::error_code ignored;
  const bool directory_was_there = std::filesystem::exists(directory, ignored);
  const std::set<std::string> before = EntriesOf(directory);
  platform::Status made = platform::MakeStoreDirectory(directory, options.group);
  if (!made.ok()) return Undo(made, directory, directory_was_there, before);
  // Where the files are made: in place, or in a folder on this machine's own disk
  // first (local_staging.h).
  LocalStaging staging;
  if (!options.staging_parent.empty() || OnNetworkFileSystem(directory)) {
    made = staging.Make(options.staging_parent);
    if (!made.ok()) return Undo(made, directory, directory_was_there, before);
  }
  const std::string build = staging.folder().empty() ? directory : staging.folder();

  struct NewFile {
    std::string name;
    std::string content;
  };
  std::vector<NewFile> files = {
      {data::store::kCompanyFile, CompanyFileText(options.demo)},
      {data::store::kStationFile, StationFileBytes(options, manager, comptroller)},
      {data::store::kKeyFile, data::store::DefaultKeyFileText()},
  };
  if (options.single_machine) files.push_back({data::store::kSingleMachineMarker, ""});
  for (const StoreFile& file : kStoreFiles) {
    if (file.record_length > 0) files.push_back({file.name, ""});
    if (file.index > 0) {
      std::string stem(file.name, std::string_view(file.name).find('.') + 1);
      files.push_back({stem + "IDX", data::indexkit::NewIndexFileBytes(file.key_length, 1, 'A')});
      files.push_back({stem + "MAP", data::indexkit::NewMapFileBytes(file.key_length, 1, 'A')});
    }
  }
  platform::Status status;
  for (const NewFile& file : files) {
    status = platform::WriteHostFile(build + "/" + file.name, file.content);
    if (!status.ok()) break;
  }
  if (status.ok() && options.demo) status = FillDemo(build, customers, options.stations);
  if (status.ok() && !options.demo) {
    platform::ScopedDriveDefault drive_c(build);
    status = WriteNewStoreFiles(DefaultFileTable(), options.stations);
  }
  // The file table goes last: a directory without it is not taken for a store.
  if (status.ok()) {
    status = platform::WriteHostFile(build + "/" + data::store::kFileTableFile,
                                     FileTableText(CapacitiesFor(build)));
  }
  if (status.ok() && build != directory) status = CopyStagedStore(build, directory, "Zb1.Mas");
  return status.ok() ? status : Undo(status, directory, directory_was_there, before);
}

}  // namespace tools::setup

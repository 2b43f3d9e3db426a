/*
 * Reads the file table, checks it, and turns its entries into the paths and record lengths that
 * programs open files with. LoadFileTable opens the file and leaves the work to ReadFileTable,
 * which gathers one entry at a time, has CheckEntry test it and only then copies it into the
 * table. ResolveFile and ResolveWorkFiles later build paths from that table without checking
 * again, so they rely on the load having stopped the program on a bad entry. ClearDataFilesFromLog
 * also needs the table filled first.
 */
#include "startup/file_table.h"

#include <cctype>

#include "base/bcd_real.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "services/network.h"
#include "services/text.h"
#include "startup/startup.h"

namespace startup {

namespace {

// keep counts the dot as well, so CUST.MAS with index drive D gives D:CUST.IDX.
std::string IndexName(const FileTableContents& table, int entry, const char* extension) {
  const std::string& name = table[kFileName][entry];
  size_t dot = name.find('.');
  size_t keep = dot == std::string::npos ? 0 : dot + 1;
  return table[kIndexDrive][entry] + ":" + name.substr(0, keep) + extension;
}

std::string WorkName(const std::string& path) {
  // substr(2) would throw on a path shorter than two characters, such as the empty index path of
  // an entry without an index.
  if (path.size() < 2) return "T";
  return path.substr(0, 2) + "T" + path.substr(2);
}

// An entry in use (it names a file) must name a usable file on drives that stand
// for directories; otherwise the first program to open the file would stop there,
// or take the file for missing.
void CheckEntry(const std::string& file_name, int entry,
                const std::array<std::string, kFileTableItems>& items) {
  if (services::TrimBlanks(items[kFileName]).empty()) return;
  if (!platform::IsUsableFileName(items[kFileName])) {
    ConfigurationError(file_name, "entry " + std::to_string(entry) +
                                      " names an unusable file: " + items[kFileName]);
  }
  // The index drive matters only when the index setting is 1 or more; otherwise its item may hold
  // anything.
  bool indexed = base::BcdReal::Parse(items[kIndexSettingItem]) >= base::BcdReal(1LL);
  for (int item : {kDataDrive, kIndexDrive}) {
    if (item == kIndexDrive && !indexed) continue;
    const std::string& drive = items[item];
    // The length is tested first, so drive[0] is read only when there is exactly one character.
    if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0]))) {
      ConfigurationError(file_name, "entry " + std::to_string(entry) + " item " +
                                        std::to_string(item) + " is not a drive letter: " + drive);
    }
    RequireDrive(drive[0]);
  }
}

}  // namespace

// Blank text passes as an empty item. Otherwise one run of sign, digits and point may have only
// blanks around it: " -12.5 " passes, while "1 2", "1.2.3" and "." do not.
bool IsNumberItem(const std::string& item) {
  size_t i = item.find_first_not_of(' ');
  if (i == std::string::npos) return true;
  if (item[i] == '-' || item[i] == '+') ++i;
  bool digit = false;
  bool point = false;
  for (; i < item.size() && item[i] != ' '; ++i) {
    if (item[i] >= '0' && item[i] <= '9') {
      digit = true;
    } else if (item[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // The loop stopped at the first blank or at the end; anything but blanks from there on is a
  // second word and fails.
  return digit && item.find_first_not_of(' ', i) == std::string::npos;
}

data::FileLocation ResolveFile(const FileTableContents& table, int entry) {
  // Entry 0 stands in for numbers outside the table, since ReadFileTable fills only 1 to 20 and
  // leaves it as it was.
  if (entry < 0 || entry >= kFileTableEntries) entry = 0;
  data::FileLocation file;
  file.record_length = base::BcdReal::Parse(table[kRecordLengthItem][entry]).ToInt();
  file.data_path = table[kDataDrive][entry] + ":" + table[kFileName][entry];
  if (base::BcdReal::Parse(table[kIndexSettingItem][entry]) >= base::BcdReal(1LL)) {
    file.index_setting = table[kIndexSettingItem][entry];
    file.index_path = IndexName(table, entry, "IDX");
    file.map_path = IndexName(table, entry, "MAP");
  }
  return file;
}

// An entry without an index gets "T" for both its index and map path, so an empty path is no test
// for a missing index here; index_setting stays as ResolveFile gave it.
data::FileLocation ResolveWorkFiles(const FileTableContents& table, int entry) {
  data::FileLocation file = ResolveFile(table, entry);
  file.data_path = WorkName(file.data_path);
  file.index_path = WorkName(file.index_path);
  file.map_path = WorkName(file.map_path);
  return file;
}

void ClearDataFilesFromLog(const std::string& file_name, const FileTableContents& table) {
  for (int entry = 1; entry <= kFileCount; ++entry) {
    // Entries without a record length are passed over, and so are files not yet created.
    if (base::BcdReal::Parse(table[kRecordLengthItem][entry]) > base::BcdReal(0LL)) {
      std::string name = table[kDataDrive][entry] + ":" + table[kFileName][entry];
      if (platform::FileExists(name)) services::TakeFileOutOfLog(name);
    }
  }
  services::TakeFileOutOfLog(file_name);
}

void LoadFileTable(const std::string& file_name, bool with_titles, FileTableContents& table) {
  platform::TextReader reader;
  platform::Status opened = reader.Open(file_name);
  if (!opened.ok()) ConfigurationError(file_name, opened.message());
  ReadFileTable(file_name, reader, with_titles, table);
}

// Ends the program at the first bad item, so a return means all 20 entries are in the table.
void ReadFileTable(const std::string& file_name, platform::TextReader& reader, bool with_titles,
                   FileTableContents& table) {
  for (int entry = 1; entry <= kFileCount; ++entry) {
    std::array<std::string, kFileTableItems> items;
    // The title is read even when it is not wanted, because each entry takes seven items from the
    // reader; skipping it would shift all that follow.
    for (int item = kFileTitle; item <= kIndexSettingItem; ++item) {
      std::string text;
      if (!reader.Next(&text)) {
        ConfigurationError(file_name, "ends in entry " + std::to_string(entry) +
                                          " (it needs 20 entries of 7 items)");
      }
      bool number = item == kFileCapacity || item == kRecordLengthItem || item == kIndexSettingItem;
      if (number && !IsNumberItem(text)) {
        ConfigurationError(file_name, "entry " + std::to_string(entry) + " item " +
                                          std::to_string(item) + " is not a number: " + text);
      }
      items[item] = text;
    }
    CheckEntry(file_name, entry, items);
    // Without titles, item 0 of the table keeps what it held before.
    for (int item = with_titles ? kFileTitle : kDataDrive; item <= kIndexSettingItem; ++item) {
      table[item][entry] = items[item];
    }
  }
}

}  // namespace startup

// The file table: where each data file of the suite lives and how it is built,
// by entry number 1..20, as the file table file "Zb1.Mas" gives it, and the lookup
// every program makes before opening a data file.
//
// FileTable[item][entry], items 0..7, entries 0..21. Items: 0 title shown to the
// user, 1 drive of the data file, 2 drive of the index and map files, 3 capacity
// in records, 4 record length (0 or empty: no fixed records), 5 file name with
// extension, 6 index setting (1 or more: the file has an index and a map file).
#pragma once

#include <array>
#include <string>

#include "data/file_location.h"
#include "data/store_format.h"
#include "platform/files/files.h"

namespace startup {

constexpr int kFileTableItems = 8;
constexpr int kFileTableEntries = 22;  // entries 1..20 are used
using data::store::kFileCount;
using FileTableContents = std::array<std::array<std::string, kFileTableEntries>, kFileTableItems>;
// A program's table is the file_table of its state (startup/program_state.h),
// filled by start-up from the file table file.

// The items of an entry: FileTable[item][entry].
enum FileTableItem {
  kFileTitle = 0,
  kDataDrive = 1,
  kIndexDrive = 2,
  kFileCapacity = 3,
  kRecordLengthItem = 4,
  kFileName = 5,
  kIndexSettingItem = 6,
};

// The entry numbers by which the programs name their data files.
using data::store::FileEntry;
using enum data::store::FileEntry;

// Where the entry's files lie: data path item 1 + ":" + item 5; index path item 2 +
// ":" + item 5 up to its first "." + "IDX" and map path the same with "MAP", both
// empty unless item 6 is 1 or more; record length item 4 rounded (0 when empty). An
// entry outside the table reads as an empty one (":" and length 0).
data::FileLocation ResolveFile(const FileTableContents& table, int entry);
// Work-file names beside the entry's files: "T" after the drive and colon of each
// path (C:ITEMS.DAT gives C:TITEMS.DAT; an empty path gives "T").
data::FileLocation ResolveWorkFiles(const FileTableContents& table, int entry);

// Reads the 20 entries of a file table file into table: items 1..6, and item 0
// too when with_titles. A file with fewer items, a number item that is not a
// number, or an entry in use (with a file name) whose name is unusable or whose
// drive item is not a letter ends the program with a message naming the file and
// the entry; a drive of such an entry that stands for no directory ends it with
// the message naming the drive setting.
void LoadFileTable(const std::string& file_name, bool with_titles, FileTableContents& table);
// The same for the text of a file table already in the reader (file_name names it
// in the messages).
void ReadFileTable(const std::string& file_name, platform::TextReader& reader, bool with_titles,
                   FileTableContents& table);

// Takes every data file with fixed records (item 4 above 0) that exists out of
// the station's network log, and then the file table file itself.
void ClearDataFilesFromLog(const std::string& file_name, const FileTableContents& table);

// True when a configuration item is a number as the set-up programs write it:
// empty, or blanks, an optional sign, digits and at most one point.
bool IsNumberItem(const std::string& item);

}  // namespace startup

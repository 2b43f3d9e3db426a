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

namespace startup {

constexpr int kFileTableItems = 8;
constexpr int kFileTableEntries = 22;  // entries 1..20 are used
constexpr int kFileCount = 20;
extern std::array<std::array<std::string, kFileTableEntries>, kFileTableItems> FileTable;

// Entry numbers by which the programs name their data files.
enum FileEntry {
  kCustomerFile = 1,
  kTransactionFile = 4,
  kArTransactionFile = 8,
  kOperatorFile = 11,
  kRetailControlFile = 12,
  kDepartmentFile = 13,
  kArControlFile = 19,
};

// Set by ResolveFile, valid until the next call.
extern std::string DataPath;      // item 1 + ":" + item 5
extern std::string IndexPath;     // item 2 + ":" + item 5 up to its first "." + "IDX", or empty
extern std::string MapPath;       // the same with "MAP", or empty
extern int RecordLength;          // item 4 rounded; 0 when empty
extern std::string IndexSetting;  // item 6 when it is 1 or more, else empty

void ResolveFile(int entry);
// ResolveFile, then work-file names beside the real files: "T" after the drive
// and colon of each path (C:ITEMS.DAT gives C:TITEMS.DAT; an empty path gives "T").
void ResolveWorkFiles(int entry, std::string& data, std::string& index, std::string& map);

// Reads the 20 entries of a file table file into FileTable: items 1..6, and item 0
// too when with_titles. A file with fewer items, or a number item that is not a
// number, ends the program with a message naming the file and the entry.
void LoadFileTable(const std::string& file_name, bool with_titles);

// Takes every data file with fixed records (item 4 above 0) that exists out of
// the station's network log, and then the file table file itself.
void ClearDataFilesFromLog(const std::string& file_name);

// True when a configuration item is a number as the set-up programs write it:
// empty, or blanks, an optional sign, digits and at most one point.
bool IsNumberItem(const std::string& item);

}  // namespace startup

// Which files make up a store, and the locks their writers take: the files the
// file table names (data files, with the index and map file of each indexed
// one), the category file beside the price list, the configuration files (file
// table, station file, company file, marker, key tables, menu access table) and
// the two settings files. Nothing else of the store directory belongs to it: not
// the printouts under print/, the stations' chain requests, sort work files or
// journals.
//
// Files are named by DOS path, read in the current directory (the store) and on
// the drives the file table gives, as the stations find them. A store whose files
// lie on several drives keeps them under their own names in one archive; two files
// of one name on two drives are refused.
#pragma once

#include <string>
#include <vector>

#include "platform/locks/locks.h"
#include "platform/status.h"
#include "startup/file_table.h"

namespace tools::backup {

struct StoreFile {
  std::string dos_path;  // as the stations open it
  std::string name;      // its name on the disk, as the archive keeps it
  std::string host_path;
  // A random file of the file table: its record length (its saves may leave a
  // journal beside it, data/record_save.h); 0 for the other files.
  int record_length = 0;
};

struct StoreIndex {
  int entry = 0;  // of the file table
  StoreFile index;
  StoreFile map;
  std::string data_name;  // the archive name of its data file; empty when there is none
  int record_length = 0;
};

struct RecordLock {
  platform::LockName lock;
  std::string what;  // for a person: "the edit lock of ZbArct.Ctl"
};

struct StoreLayout {
  std::vector<StoreFile> files;  // every file but the indexes' own two
  std::vector<StoreIndex> indexes;
  // The record and file locks the stations' writers take on these files (each
  // file's whole-file lock, and the edit lock of a settings file).
  std::vector<RecordLock> record_locks;
  int stations = 0;
  startup::FileTableContents file_table;  // as the store's file table file gives it
};

// Lists the store in the current directory. The file table must exist and be
// sound; a file it names that does not exist is left out (the stations make it
// when they first write it), except an index without its map file.
platform::Status ListStore(StoreLayout* layout);

// Entries of the file table the summary names.
inline constexpr int kCustomerEntry = 1;
inline constexpr int kArTransactionEntry = 8;
inline constexpr int kDepartmentEntry = 13;

}  // namespace tools::backup

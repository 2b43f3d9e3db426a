// Verifying and listing a whole index, for the administrator's tool and the tests.
// Both hold the map file's shared lock while they read, so stations changing the
// index at the same time are made to wait rather than seen half way through a
// command. Both open the files for reading only and write nothing, not even to roll
// back a command that a station left half done: the check says what rolling it back
// would do, and the listing says that one is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/indexkit/index_file.h"
#include "platform/status.h"

namespace data::indexkit {

struct CheckReport {
  std::vector<std::string> faults;  // empty when the index is sound
  std::vector<std::string> notes;   // what is not a fault but should be known
  uint32_t records = 0;             // records in the tree
  int depth = 0;
  int tree_nodes = 0;
  int free_nodes = 0;
  uint32_t freed_records = 0;
  bool ok() const { return faults.empty(); }
};

// Checks the map header against its files; every node of the tree (own number,
// counts, children, depth, entries in order across nodes, no node reachable twice);
// the end marker; the free-node chain (in range, no loop, no node in use) and that
// every node is either in the tree or free; the freed record numbers (in range, no
// repeats, none in use); and that every record has one key per key number and every
// record number up to the highest is either in use or freed. Damaged, with the
// first fault listed, when the report lists any; a failure to open or lock the files
// is the one fault listed. The report, when wanted, says the rest.
platform::Status CheckIndex(std::string_view index_path, CheckReport* report = nullptr);

struct DumpEntry {
  int key_number = 0;
  std::string key;  // as text: zero bytes removed, integer keys in decimal
  uint32_t record = 0;
};

// Every entry but the end marker, in order. Damaged, saying what is wrong, where
// the tree cannot be read through or a journal is left to roll back; entries then
// holds those listed before the fault (all that the tree gives, for the journal).
platform::Status DumpIndex(std::string_view index_path, std::vector<DumpEntry>* entries);

// What the check and the listing say of a journal left beside the index, or empty.
std::string LeftJournalText(const LeftJournal& left);

}  // namespace data::indexkit

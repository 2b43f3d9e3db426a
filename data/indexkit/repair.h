// Rebuilding a damaged index (one that a crash before the journal, or an outside
// tool, left broken) from every entry that can still be read.
//
// The entries come from the nodes the tree still reaches and then from every other
// block of the index file that reads as a node (a split or merge cut short leaves
// entries there that the tree no longer reaches); where the two disagree about a
// record's key, the tree wins. A record keeps its entries only when one key of
// every key number can be read for it; the others are lost and named. The new tree
// is built from the sorted entries, every node between H and 2 x H entries, all
// nodes in use; the record numbers up to the highest that no kept record holds are
// the freed ones, those the old map file listed in their order, most recently
// freed last. The key length, number of keys and key type (the shape) come from the
// old map file, which must still say them (its key length agreeing with its H), or
// from the administrator where it no longer does; a shape under which no block of
// the index file reads as a node is refused too. Record numbers are given out densely from 1, so
// a record numbered far beyond what the records and the freed numbers account for
// is damage and left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/indexkit/index_file.h"
#include "platform/status.h"

namespace data::indexkit {

// The shape of an index as the administrator gives it; a field left 0 is read from
// the old map file.
struct IndexShape {
  int key_length = 0;
  int key_count = 0;
  char key_type = 0;
};

struct RepairReport {
  uint32_t records = 0;  // kept
  uint32_t entries = 0;
  uint32_t outside_tree = 0;  // entries kept that only nodes outside the tree held
  std::vector<uint32_t> lost_records;
  uint32_t misnumbered_records = 0;  // numbered beyond any the index can have given out
  uint32_t dropped_entries = 0;      // second keys of one key number for one record
  uint32_t unreadable_nodes = 0;     // nodes the tree reaches that do not read as nodes
  int depth = 0;
  int nodes = 0;
  uint32_t freed_records = 0;
  std::vector<std::string> kept_as;  // the old files' new names, index first
  LeftJournal journal;               // a journal left beside the index, settled first
};

// The new index and map file bytes for the old ones. Damaged, saying why, only when
// the old map file does not say the shape of the index (nor what is given make up
// for it): the shape must then be given.
platform::Status RebuildIndexBytes(const std::string& old_index, const std::string& old_map,
                                   std::string* new_index, std::string* new_map,
                                   RepairReport* report, const IndexShape& given = {});

// Rebuilds the index at the DOS path in place, under its lock, through its journal,
// after keeping the old files beside it as NAME.before-repair (or
// NAME.before-repair-2 and so on: nothing is overwritten). On a failed status
// nothing has been changed; damaged, as the rebuild's, when the shape must be given.
platform::Status RepairIndex(std::string_view index_path, RepairReport* report,
                             const IndexShape& given = {});

// The shape a sound map file says (for --shape-from a copy); damaged, saying why,
// when it says none.
platform::Status ShapeOfMapFile(const std::string& map_bytes, IndexShape* shape);

// Settles a journal left beside the index as any station's next command would: rolls
// it back onto files in a state its command could have left, or sets it aside.
platform::Status RecoverIndex(std::string_view index_path, LeftJournal* journal);

}  // namespace data::indexkit

// Searching and changing the tree of an open index within one command (between
// IndexFile::Begin and Commit). Entries are passed as their compare bytes: key
// number, key filled with zero bytes, record number most significant byte first.
//
// Every descent checks what it walks through: no more than 7 levels, no child that
// leads back to a node above it, and every child's entries between the two parent
// entries that bound it. A damaged tree gives the read-error status, never a wrong
// change: the caller abandons the command.
//
// The tree stays balanced: a node that would hold more than 2 x H entries is split
// around its middle entry, which moves up to the parent (a new root when the root
// splits); a node other than the root that falls below H entries takes an entry
// from a neighbour through the parent, or is merged with it when both fit into one
// node, and the emptied node goes onto the free chain.
#pragma once

#include <cstdint>

#include "data/indexkit/index_file.h"

namespace data::indexkit {

struct Neighbours {
  bool has_before = false;
  bool has_after = false;
  uint8_t before[kMaxEntrySize];
  uint8_t after[kMaxEntrySize];
};

class Tree {
 public:
  explicit Tree(IndexFile& file) : file_(file) {}

  // after: the first entry not below probe (above it, when strictly); before: the
  // last entry below that one.
  int Around(const uint8_t* probe, bool strictly, Neighbours* found);
  // Reads the root: *empty is true when the index holds only its end marker.
  int ReadWhetherEmpty(bool* empty);
  // Adds an entry; an equal entry already there is damage (a record number in use).
  int Insert(const uint8_t* entry);
  int Erase(const uint8_t* entry, bool* found);

 private:
  struct Step {
    Node node{nullptr, 0};
    uint16_t number = 0;             // kept apart: a node freed by a merge no longer holds it
    int index = 0;                   // child followed, or the equal entry's position
    const uint8_t* lower = nullptr;  // the entries that bound this node, if any
    const uint8_t* upper = nullptr;
  };
  struct Path {
    Step steps[kMaxDepth];
    int size = 0;
    Step& back() { return steps[size - 1]; }
  };

  int Descend(const uint8_t* probe, bool strictly, bool stop_at_equal, Path* path, bool* found);
  int Enter(uint16_t number, const uint8_t* lower, const uint8_t* upper, Path* path);
  int Rebalance(Path* path);
  int Split(Path* path, int level);
  int CheckSibling(const Path& path, int level, uint16_t sibling, Node* node);
  int compare_size() const { return file_.header().compare_size(); }
  int entry_size() const { return file_.header().entry_size(); }

  IndexFile& file_;
};

}  // namespace data::indexkit

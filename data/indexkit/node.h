// The nodes of an index file: a balanced tree of 1024-byte nodes, node n (from 1)
// at byte offset (n - 1) x 1024. This file is the one place that reads and writes
// a node's bytes.
//
//   byte   0       number of entries, at most 2 x H (H from the map header)
//   bytes  1-2     the node's own number, little-endian
//   bytes  3-4     child node holding the entries that sort before entry 1; 0 = none
//   bytes  5...    entries, in ascending order, key length + 7 bytes each:
//       byte 0                 key number
//       bytes 1..key length    key, filled with zero bytes; an integer key is
//                              2 bytes, most significant first
//       then 4 bytes           record number in the data file, most significant first
//       then 2 bytes           child node holding the entries between this entry
//                              and the next, little-endian; 0 = none
//   the rest       zeros
//
// Entries compare as byte strings over key number, key and record number, so all
// entries of key number 1 come before those of key number 2 and equal keys come
// in record-number order. A node whose children are all 0 is a leaf. The greatest
// entry of every index is the end marker: key number = number of keys + 1, zero
// key, record 0. A freed node holds the number of the next free node in its first
// two bytes (little-endian, 0 = the end of the chain); the rest of a node this kit
// frees is zeros.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "data/indexkit/map_header.h"
#include "platform/status.h"

namespace data::indexkit {

constexpr int kNodePrefix = 5;
// A node in memory has room for one entry more than fits on disk, so that an
// overfull node can be split after the insertion.
constexpr int kNodeBufferSize = kNodeSize + kMaxEntrySize;

// A view of one node's bytes (a buffer of kNodeBufferSize) for a given entry size.
class Node {
 public:
  Node(uint8_t* bytes, int entry_size) : bytes_(bytes), entry_size_(entry_size) {}

  uint8_t* bytes() const { return bytes_; }
  int count() const { return bytes_[0]; }
  void set_count(int count) { bytes_[0] = static_cast<uint8_t>(count); }
  uint16_t number() const { return base::GetLittle16(bytes_ + 1); }
  void set_number(uint16_t number) { base::PutLittle16(bytes_ + 1, number); }
  bool is_leaf() const { return child(0) == 0; }

  uint8_t* entry(int i) const { return bytes_ + kNodePrefix + i * entry_size_; }
  // Child i holds the entries between entry i - 1 and entry i (child 0: before entry 0).
  uint16_t child(int i) const {
    return base::GetLittle16(i == 0 ? bytes_ + 3 : entry(i - 1) + entry_size_ - 2);
  }
  void set_child(int i, uint16_t child) {
    base::PutLittle16(i == 0 ? bytes_ + 3 : entry(i - 1) + entry_size_ - 2, child);
  }

  // Puts a whole entry (child field included) at position i, moving the later ones up.
  void InsertEntry(int i, const uint8_t* entry_bytes) {
    std::memmove(entry(i + 1), entry(i), static_cast<size_t>((count() - i) * entry_size_));
    std::memcpy(entry(i), entry_bytes, static_cast<size_t>(entry_size_));
    set_count(count() + 1);
  }
  // Removes entry i, moving the later ones down; the freed bytes become zeros.
  void RemoveEntry(int i) {
    std::memmove(entry(i), entry(i + 1), static_cast<size_t>((count() - i - 1) * entry_size_));
    set_count(count() - 1);
    std::memset(entry(count()), 0, static_cast<size_t>(entry_size_));
  }

  // Position of the first entry not below probe (above it, when strictly), comparing
  // compare_size bytes; *exact tells whether an entry equals probe.
  int Find(const uint8_t* probe, int compare_size, bool strictly, bool* exact) const;

 private:
  uint8_t* bytes_;
  int entry_size_;
};

inline int CompareEntries(const uint8_t* a, const uint8_t* b, int compare_size) {
  return std::memcmp(a, b, static_cast<size_t>(compare_size));
}

inline uint32_t EntryRecord(const uint8_t* entry, int key_length) {
  return base::GetBig32(entry + 1 + key_length);
}

// Checks the 1024 bytes read for node number: entry count, own number, children
// (all 0, or all other nodes of the index), ascending entries and key numbers. On a
// fault the status is damaged and says what is wrong. Every node a command reads
// comes through here: a sound one costs no allocation.
platform::Status ValidateNode(const uint8_t* bytes, uint16_t number, const MapHeader& header);

// The next node of the free chain held by a freed node, and whether the node instead
// still looks like a live one (its own number and a valid first entry): a free chain
// that reaches it has gone wrong.
uint16_t NextFreeNode(const uint8_t* bytes);
bool LooksInUse(const uint8_t* bytes, uint16_t number, const MapHeader& header);

}  // namespace data::indexkit

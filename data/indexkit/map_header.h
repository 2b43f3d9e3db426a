// The map file of an index: the index's header and the list of freed record
// numbers. Every program that keeps the index reads and writes these bytes, so the
// layout below is the contract; this file is the one place that encodes it.
//
// All numbers are little-endian.
//
//   byte   0       key length + 1 (the key number byte included); key length 1..120
//   bytes  1-4     highest record number assigned so far
//   bytes  5-8     count of freed record numbers stored from byte 128 on
//   bytes  9-10    node number of the root
//   byte   11      H = ((1024 - 5) div 2) div (key length + 7): half a node's capacity
//   byte   12      number of keys per record (key numbers 1 to this value)
//   byte   13      1
//   byte   14      key type: "A" text keys, "I" integer keys (key length 2)
//   byte   15      0
//   bytes  16-17   number of nodes in the index file
//   bytes  18-19   first free node, 0 = none
//   bytes  20-127  zeros
//   bytes  128...  freed record numbers, 4 bytes each, the most recently freed last
//
// A new index: highest record 0, no freed records, root 1, one node, no free node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace data::indexkit {

constexpr int kNodeSize = 1024;
constexpr int kMapHeaderSize = 128;
// Bytes 0-19 carry every field; the rest of the header is zeros.
constexpr int kMapFieldsSize = 20;
constexpr int kMaxKeyLength = 120;
constexpr int kMaxKeyCount = 254;  // the end marker's key number must fit a byte
constexpr int kMaxDepth = 7;
constexpr int kEntryOverhead = 7;  // key number, 4-byte record number, 2-byte child
constexpr int kMaxEntrySize = kMaxKeyLength + kEntryOverhead;

constexpr int HalfCapacity(int key_length) {
  return ((kNodeSize - 5) / 2) / (key_length + kEntryOverhead);
}

constexpr long long FreedRecordOffset(uint32_t position) {
  return kMapHeaderSize + 4LL * position;
}

struct MapHeader {
  int key_length = 0;
  uint32_t highest_record = 0;
  uint32_t freed_count = 0;
  uint16_t root = 0;
  int half = 0;  // H
  int key_count = 0;
  char key_type = 'A';
  uint16_t node_count = 0;
  uint16_t first_free = 0;

  int entry_size() const { return key_length + kEntryOverhead; }
  // Entries compare over key number, key and record number: all but the child.
  int compare_size() const { return key_length + 5; }
  int max_entries() const { return 2 * half; }
  bool integer_keys() const { return key_type == 'I'; }
  bool operator==(const MapHeader&) const = default;
};

// The header of a new, empty index. The caller has checked the arguments with
// CheckIndexShape.
MapHeader NewMapHeader(int key_length, int key_count, char key_type);
// Whether these arguments can make an index; where not, damaged, saying why (a shape
// read from a map file that no index can have is damage; the maker of a new index
// gives its own kind to arguments it was handed).
platform::Status CheckIndexShape(int key_length, int key_count, char key_type);

// Writes the fields into bytes 0-19.
void EncodeMapFields(const MapHeader& header, uint8_t* bytes);
// Reads bytes 0-19 and checks that every field is in range and agrees with the
// others; on a fault the status is damaged and says what is wrong, and *header is
// left as it was. Every command reads the header: a sound one costs no allocation.
platform::Status DecodeMapFields(const uint8_t* bytes, size_t size, MapHeader* header);

}  // namespace data::indexkit

// One kit command on an open slot, as the command entry (kit.cpp) hands it to the
// searches and updates: the command's fields, the slot with its open index and the
// entry it delivered last, the tree, and the answer being built. A request lives
// between IndexFile::Begin and Commit; every failure it reports goes through
// IndexFile::Fail, so the slot's fault says what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/indexkit/btree.h"
#include "data/indexkit/command_text.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {

struct Slot {
  IndexFile file;
  bool has_cursor = false;
  uint8_t cursor[kMaxEntrySize];  // compare bytes of the entry last delivered
  // The list a V command left unfinished (status 14): its key number and prefix.
  bool listing = false;
  int list_key_number = 0;
  std::string list_prefix;
};

struct Result {
  int status = kOk;
  uint32_t record = 0;
  uint16_t key_offset = 0;
};

struct Request {
  const CommandText& text;
  int slot_index;
  Slot& slot;
  IndexFile& file;
  uint8_t* memory;  // the kit's memory area
  Tree tree;
  Result result;

  const MapHeader& header() const { return file.header(); }

  // Puts the entry's key into the slot's part of the memory area, answers with its
  // record number and remembers it as the slot's last delivered entry.
  void Deliver(const uint8_t* entry);
  void DeliverEndMarker();
  // After a step that left the key number: its last entry before the step, or the
  // end marker when the key number holds none; status 15.
  int DeliverLastOf(const Neighbours& found, int key_number);

  // The key number in a field: 1 to the index's number of keys.
  int KeyNumber(std::string_view field, int* key_number) const;
  // Compare bytes of (key number, key, record), the key filled with zero bytes.
  int MakeEntry(int key_number, std::string_view key, uint32_t record, uint8_t* entry) const;
  // Tree::Around, with the end marker required after the probe.
  int Around(const uint8_t* probe, bool strictly, Neighbours* found);
};

// G, A, N, F and L.
int Search(Request& request);
// V: every entry whose key begins with a text, listed in the memory area.
int List(Request& request);
// I and B, D, R.
int Insert(Request& request);
int Delete(Request& request);
int Replace(Request& request);

}  // namespace data::indexkit

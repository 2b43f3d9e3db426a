// The index kit's command entry: the only way the suite reaches its index files.
//
// A command is a text of fields separated by "\", the first a one-letter command;
// numbers are decimal (leading blanks ignored), slots 1 to 20. The kit answers with
// a status (0 = success; the codes of status_codes.h), the low 16 bits of the
// delivered entry's record number, and where the delivered key's first byte lies in
// the kit's memory area:
//
//   Y\mode                  network mode 2 (every later command waits for exclusive
//                           use of its index across stations, and gives it up when
//                           it ends) or 0 (one station)
//   O\path\slot             opens the index file and its map file (same path,
//                           extension MAP) under the slot
//   K\slot                  closes the slot
//   G\keyno\slot\key        the first entry of the key number whose key begins with
//                           key; 12 none, 13 key before every entry of the key
//                           number, 15 after every one; 5 on integer keys
//   A\keyno\record\slot\key the entry of the key number after (key, record); 15 none
//   N\slot                  the entry after the one last delivered on the slot, same
//                           key number; 15 none
//   F\keyno\slot, L\keyno\slot   the first, the last entry of the key number
//   I\slot\key1\key2...     a new record with one key per key number (7 when the
//   B\slot\key1\key2...     count is wrong); the record number is delivered, freed
//                           numbers first
//   D\record\Y\slot\key1... removes every key of the record (6 and nothing removed
//                           when one is missing); its number is freed
//   R\keyno\record\slot\old\new  replaces one key of a record (6 when old is missing)
//   V\keyno\slot\key      every entry of the key number whose key begins with key,
//                           in order, all under one lock, as a list in the memory area
//                           (below); 14 when the list filled the area and more follow,
//   V\slot                  then the rest after the last entry listed; when no entry
//                           begins with key, 16, 13, 15 or 12 as for G, and no list
//
// The list lies at the key offset: one byte, the index's key length n; then the
// entries, each n bytes of key (filled with zero bytes) and 4 bytes of record
// number, most significant first. The record output is the number of entries.
//
// Status 16 (tested before 12, 13 and 15) means that the index holds no records. On
// 12, 13, 15 and 16 a neighbouring entry is still delivered, never one whose key
// begins with the key of a failed G. A key longer than the index's key length gives
// 10, a malformed text 8, an unopened slot 11. Damaged files give 27 and change
// nothing; KitFault() then says what is wrong. Every command is all or nothing,
// also for the other stations when its process dies or the power fails part way
// (index_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace data::indexkit {

constexpr int kSlotCount = 20;
constexpr int kMemorySize = 65536;

void RunCommand(std::string_view command, int16_t& status, int16_t& record, uint16_t& key_offset);

// The kit's memory area, kMemorySize bytes. Each slot's delivered key lies there,
// filled with zero bytes to the longest key length.
const uint8_t* MemoryArea();

// Why the last command that failed did, in words for the administrator, and the
// kind of that failure: a damaged file, one missing or refused, a full disk, a file
// server out of reach (its words say so) or another failure.
const std::string& KitFault();
platform::Status::Kind KitFaultKind();
// The index file that command was about (its path on this machine), or empty when
// the command text named none.
const std::string& KitFaultFile();

// What the operator should be told of the last command although it did not fail
// (a journal left behind that was not written for the index as it stands, and was
// set aside), or empty.
const std::string& KitNotice();

// Closes every slot and returns to mode 0, as at program start.
void ResetKit();

// While one lives, the searches of the slots open when it began keep their shared
// lock from one to the next where the index lies on a network file system, with
// the bounds of read_run.h. Pause lets the kept locks go, before anything that may
// wait for a person or a printer; the next search takes its lock again.
class SearchRun {
 public:
  SearchRun();
  ~SearchRun();
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;
  void Pause();
  // How often the slots' commands have taken their locks since the run began: the
  // same count twice means the locks were held without a break in between.
  uint64_t LocksTaken() const;
};

}  // namespace data::indexkit

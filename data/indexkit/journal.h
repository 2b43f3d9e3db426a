// The rollback journal of an index: a file beside the index file, with the same
// base name and the extension "JNL" (JournalPathFor), that exists only while a
// command changes the index. Before a command changes any block the index file or the map file
// already holds, the block's bytes as they were, and the lengths of both files, go into the
// journal; only once the journal is whole on the disk do the changes follow, and
// once they are on the disk the journal is removed. A journal found by a later
// command (or an open) belongs to a command that never ended: putting its blocks
// back and cutting both files to their lengths returns the index to what it was
// before that command. A journal that is not whole (the command ended while
// writing it) fails its checksum and is removed unused: nothing had been changed.
//
// All numbers are little-endian.
//
//   bytes  0-7     "ZEBJNL01"
//   bytes  8-15    length of the index file before the command
//   bytes 16-23    length of the map file before the command
//   bytes 24-27    number of saved blocks that follow
//   each saved block:
//       byte 0         1 = a block of the index file, 2 = of the map file
//       bytes 1-8      its offset in that file
//       bytes 9-12     its length n
//       then n bytes   its bytes before the command
//   last 8 bytes   checksum: 64-bit FNV-1a of every byte before it
//
// This file is the one place that writes and reads these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace data::indexkit {

enum class JournalFile : uint8_t { kIndex = 1, kMap = 2 };

struct SavedBlock {
  JournalFile file;
  uint64_t offset;
  std::string_view bytes;  // inside the journal's bytes
};

// Builds a journal's bytes, block by block.
class JournalWriter {
 public:
  void Start(uint64_t index_length, uint64_t map_length);
  void Save(JournalFile file, uint64_t offset, const uint8_t* bytes, size_t length);
  // The journal, checksum included; valid until the next Start.
  const std::string& Finish();

 private:
  std::string bytes_;
  uint32_t blocks_ = 0;
};

struct Journal {
  uint64_t index_length = 0;
  uint64_t map_length = 0;
  std::vector<SavedBlock> blocks;
};

// Reads a journal's bytes; false when they are not a whole journal (too short,
// another start, blocks that do not fill it exactly, a checksum that differs).
bool DecodeJournal(std::string_view bytes, Journal* journal);

}  // namespace data::indexkit

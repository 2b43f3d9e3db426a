// One open index: its index file and map file, the header as read at the start of
// the current command, and the nodes the command has read or changed.
//
// Every command runs between Begin and Commit (or Abandon). Begin takes the map
// file's lock when stations share the index, reads the header afresh and forgets
// every node, so a command always sees what other stations wrote before it. The
// command changes nodes and the header in memory only; Commit writes them out
// (new nodes at the end of the file first, the header last) and a command that
// fails part way is abandoned without a byte written. Nothing read from the files
// is trusted: a node outside the file, a short read or a malformed node gives the
// read-error status and fault() says what is wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/indexkit/map_header.h"
#include "data/indexkit/node.h"
#include "platform/block_file.h"

namespace data::indexkit {

// The map file beside an index: the same path with the extension "MAP".
std::string MapPathFor(std::string_view index_path);

// Node reads from index files since the program started, for measurements.
uint64_t NodeReadCount();

class IndexFile {
 public:
  // Opens both files and checks the header and the index file's length. Returns
  // a kit status (0, 22, 27 or 145).
  int Open(std::string_view index_path, bool network);
  void Close();
  bool is_open() const { return index_.is_open(); }

  int Begin(bool network);
  int Commit();
  void Abandon();

  const MapHeader& header() const { return header_; }
  MapHeader& header() { return header_; }
  const std::string& fault() const { return fault_; }
  // Notes what went wrong and returns the status, for the callers' failures.
  int Fail(int status, std::string fault);

  // A checked node of this command, read once and then kept.
  int Read(uint16_t number, Node* node);
  // As Read, for a node the command is about to change.
  int Change(uint16_t number, Node* node);
  // A new empty node (no entries, its own number set): the first free node, or a
  // node added at the end of the file.
  int Allocate(Node* node);
  // Puts a node the command has read onto the free chain.
  void Free(uint16_t number);

  // The record number for a new record: the most recently freed, else highest + 1.
  int TakeRecordNumber(uint32_t* record);
  void FreeRecordNumber(uint32_t record);

  // For the checker: one node's bytes straight from the file, and the lengths.
  int ReadNodeBytes(uint16_t number, uint8_t* bytes);
  int ReadFreedRecords(std::vector<uint32_t>* records);
  int Sizes(long long* index_size, long long* map_size);
  // The 128 header bytes as stored.
  int ReadHeaderBytes(uint8_t* bytes, size_t* got);

 private:
  enum class State { kClean, kChanged, kFreed };
  struct CachedNode {
    uint16_t number = 0;
    State state = State::kClean;
    uint8_t bytes[kNodeBufferSize];
  };
  struct PendingRecord {
    uint32_t position;
    uint32_t record;
  };

  CachedNode* Cached(uint16_t number);
  CachedNode* NewCached(uint16_t number);
  Node ViewOf(CachedNode* cached) { return Node(cached->bytes, header_.entry_size()); }
  int WriteFailure(const platform::IoResult& result);
  int ReadHeader();
  int AllocateFromChain(Node* node);
  void Unlock();

  platform::BlockFile index_;
  platform::BlockFile map_;
  bool locked_ = false;
  MapHeader header_;
  MapHeader stored_header_;  // as read by Begin
  std::vector<std::unique_ptr<CachedNode>> pool_;
  size_t used_ = 0;
  std::vector<PendingRecord> pending_records_;
  std::string fault_;
};

}  // namespace data::indexkit

// One open index: its index file, map file and journal (journal.h), the header as
// read at the start of the current command, and the nodes the command has read or
// changed.
//
// Every command runs between Begin and Commit (or Abandon). Begin takes the command
// lock (command_lock.h) when stations share the index, shared for a search and
// exclusive for a change, settles a journal that another process left (journal.h:
// the change of a command that ended is kept, one left half done is rolled back)
// under the exclusive lock, which a search takes in its place then, reads the
// header afresh and forgets every node, so a command always sees what other
// stations wrote before it; only a search that goes on under the shared lock the
// one before it kept (nobody can have written since) keeps what that one read. The command changes
// nodes and the header in memory only, and a command that fails part way is
// abandoned without a byte written. Commit writes the changes out through the
// journal, under the lock whatever the network mode, so that no station ever sees
// a command half done, not even after a crash: the bytes as they were and as they
// are to be go to the journal, then the changes to the files, then the journal is spent (marked so
// on the machine's own disk, where the file stays open here for the next command to write over;
// removed on a network file system). With ZEB_SYNC on, the journal and the changes each wait until
// they are on the disk before the next step begins, so that a power loss cannot leave a half-done
// command either: three flushes for a change of both files (the journal before any change may reach
// the disk; the index file and the map file before the station hears the command is done), two when
// only one file changes. The spent mark is not waited for: a journal found live over all its
// command wrote is the journal of a command that ended. A command that changes nothing writes no
// journal.
//
// With ZEB_SYNC on, on the machine's own disk, Commit appends the changes to the redo log
// (redo_log.h) under the exclusive lock instead, and waits for the log's flush once the lock is
// let go; every command reads the files through what the log holds, and the log is emptied into
// the files before anything is written through the journal, before a rebuild or a copy reads the
// files whole (OpenForRepair), and as a process that logged changes closes the index.
//
// Nodes are read from a mapping of the index file, measured once per command.
// Nothing read from the files is trusted: a node outside the file, a short read, a
// malformed node, or an index file that a tool ignoring the lock cuts short in the
// middle of a command gives the read-error status and fault() says what is wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/indexkit/change_counter.h"
#include "data/indexkit/command_lock.h"
#include "data/indexkit/journal.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/node.h"
#include "data/indexkit/read_run.h"
#include "data/indexkit/redo_log.h"
#include "platform/files/block_file.h"

namespace data::indexkit {

// The files beside an index: the same path (DOS path or file name) with the
// extension "MAP" for the map file, "JNL" for the journal and "RDO" for the redo
// log (redo_log.h).
std::string MapPathFor(std::string_view index_path);
std::string JournalPathFor(std::string_view index_path);
std::string RedoLogPathFor(std::string_view index_path);

// Node reads from index files since the program started, for measurements.
uint64_t NodeReadCount();

class IndexFile {
 public:
  // kStation: the files are opened for reading and writing, or for reading only
  // where they cannot be written (a read-only medium, another owner's files); then
  // every command that would write fails and says why. kReadOnly: opened for
  // reading only and never written, not even to roll back a journal left behind,
  // which left_journal() then describes.
  enum class Access { kStation, kReadOnly };

  // Opens both files, rolls back a command left half done, and checks the header
  // and the index file's length. Returns a kit status (0, 22, 24, 25, 27 or 145).
  int Open(std::string_view index_path, bool network, Access access = Access::kStation);
  // For rebuilding a damaged index: opens both files, takes the lock and rolls back
  // a command left half done, without looking at the header. The lock is held until
  // Close.
  int OpenForRepair(std::string_view index_path);
  void Close();
  bool is_open() const { return index_.is_open(); }
  const std::string& index_host_path() const { return index_.host_path(); }
  const std::string& map_host_path() const { return map_.host_path(); }

  enum class Intent { kRead, kChange };
  int Begin(bool network, Intent intent = Intent::kRead);
  int Commit();
  void Abandon();
  // Starts or ends a run of searches under one shared lock (read_run.h); ending it
  // lets a kept lock go, and so does Pause, for a wait the run does not know of.
  void KeepSearchesTogether(bool on);
  void Pause();
  // How often the command lock was taken (each is a break since the last).
  uint64_t locks_taken() const { return locks_taken_; }

  const MapHeader& header() const { return header_; }
  MapHeader& header() { return header_; }
  // What went wrong in the last failed step, in words, and of what kind (a file
  // damaged, missing or refused, a disk full, a file server out of reach).
  const std::string& fault() const { return fault_.message(); }
  const platform::Status& fault_status() const { return fault_; }
  const LeftJournal& left_journal() const { return journal_.left(); }
  // What the operator should hear of the last command although it succeeded (a
  // journal set aside), or empty; cleared by the call.
  std::string TakeNotice();
  // Notes what went wrong and returns the status, for the callers' failures: a
  // fault the kit found itself (status_codes.h: KitFound), or one the system
  // reported, which keeps its kind.
  int Fail(int status, std::string fault);
  int Fail(int status, const platform::Status& cause);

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

  // For the rebuild: both files whole, and new contents for both, written through
  // the journal like any command's changes.
  int ReadWholeFiles(std::string* index_bytes, std::string* map_bytes);
  int Rewrite(const std::string& index_bytes, const std::string& map_bytes);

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

  // Searches that go on under a kept lock keep up to this many checked nodes.
  static constexpr size_t kKeptNodes = 256;
  // Far more cells than nodes in hand: a command touches a few dozen at most.
  static constexpr size_t kPlaceCells = 8192;

  CachedNode* Cached(uint16_t number);
  CachedNode* NewCached(uint16_t number);
  void DropNewest();
  void ForgetNodes();
  size_t CellOf(uint16_t number) const;
  void Unplace(uint16_t number);
  Node ViewOf(CachedNode* cached) { return Node(cached->bytes, header_.entry_size()); }
  int WriteFailure(const platform::Status& result);
  int OpenFiles(std::string_view index_path, Access access);
  int Writable();
  std::string WriteRefusal() const;
  int ReadHeader();
  int MeasureIndex();
  int AllocateFromChain(Node* node);
  int Lock(CommandLock::Held how);
  void Unlock();
  platform::BlockFile& FileOf(JournalFile file) {
    return file == JournalFile::kIndex ? index_ : map_;
  }

  // The journal left behind by another command, settled; and the changes of this
  // one written through the journal (the files cut to the new lengths where given,
  // else -1).
  int RecoverJournal();
  int WriteThroughJournal(const std::vector<BlockWrite>& writes, long long index_length,
                          long long map_length);
  // A journal step's status, its fault taken over where it failed.
  int FromJournal(int status);
  // The same for the redo log: a change appended to it under the exclusive lock,
  // the log emptied into the files, and a log step's status.
  bool UsesLog() const { return uses_log_ && flush_ && !index_.on_network(); }
  int WriteThroughLog(const std::vector<BlockWrite>& writes);
  int EmptyLog();
  int MoveCounterOn();
  int FromLog(int status);
  // Reads of the files through what the log holds.
  platform::Status ReadThrough(JournalFile file, long long offset, void* bytes, size_t length,
                               size_t* got);
  platform::Status SizeThrough(JournalFile file, long long* size);

  platform::BlockFile index_;
  platform::BlockFile map_;
  platform::Directory directory_;
  RollbackJournal journal_;
  RedoLog log_;
  bool uses_log_ = false;  // the log's name is not the index file's own
  bool appended_ = false;  // the command's change waits in the log for its flush
  bool logged_ = false;    // changes were appended since the index was opened
  bool flush_ = true;      // ZEB_SYNC
  Access access_ = Access::kStation;
  std::string write_refusal_;  // why the files were opened for reading only
  CommandLock lock_;
  // On a network file system: the counter said nobody changed the index since the
  // last command (Lock), and the searches of a run keep the lock.
  ChangeCounter counter_;
  bool unchanged_ = false;
  ReadRun run_;
  bool keeps_locks_ = true;  // ZEB_LEASE: a run's searches may keep their lock
  uint64_t locks_taken_ = 0;
  long long index_size_ = 0;  // as last measured by MeasureIndex
  MapHeader header_;
  MapHeader stored_header_;  // as read by Begin
  std::vector<std::unique_ptr<CachedNode>> pool_;
  size_t used_ = 0;
  std::vector<uint16_t> place_ = std::vector<uint16_t>(kPlaceCells, 0);
  bool journal_looked_ = false;  // no journal was there when the lock was taken
  std::vector<PendingRecord> pending_records_;
  std::vector<uint8_t> record_bytes_;
  std::vector<BlockWrite> writes_;
  platform::Status fault_;
};

}  // namespace data::indexkit

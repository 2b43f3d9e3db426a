// The redo log of an index: a file beside the index file, with the same base name
// and the extension "RDO" (RedoLogPathFor, index_file.h), that holds the changes of the latest
// commands as they are to stand, block by block. With ZEB_SYNC on, on the machine's
// own disk, a command's changes are appended here under the exclusive command lock
// and nowhere else; the flush that puts them on the disk waits until the lock is let
// go, so that the commands of several stations share it (one flush covers every
// change appended before it began), and the station hears its command is done only
// once that flush is over. Every command reads the index file and the map file
// through what the log holds (the newest logged bytes of a block stand for the
// file's). Once the log has grown past kCheckpointBytes, a command (under the
// exclusive lock) first writes what it holds into the files in place, waits until
// they are on the disk, and empties the log (a header of a new generation, on the
// disk before anything follows it; the entries after it are written over those of
// the generation before, which no longer count); so does any command about to write
// through the rollback journal (journal.h), which serves where this log does not.
//
// After a crash there is nothing to settle: the log, read up to the end of its last
// whole command, says what the files hold. A command cut short while it was
// appended, or appended and not yet flushed when the power went, leaves a tail that
// fails its checks; the tail is ignored (no station heard that command was done)
// and the next command appending writes over it. A log whose own header fails its
// checks (damaged, or planted there) is never applied, not even in part: it is
// renamed beside the index, said once, and the files used as they stand. A log that
// holds nothing but zeros where its header belongs (made, never written) is empty.
//
// What a station may read before it is on the disk: the changes of commands
// appended and not yet flushed. Another station's later command that builds on them
// is appended behind them in the same file, so a flush that puts that one on the
// disk puts them there first; and what a station says is done waits for the flush
// of its own command. A power cut can lose changes nobody was told were done, and
// never one behind which a change that was told lies.
//
// All numbers are little-endian.
//
//   header, bytes 0-31:
//     0-7    "ZEBRDO01"
//     8-15   the log's generation: a number drawn anew each time the log is started
//            over from empty, so that a station can tell a log emptied and refilled
//            since it last looked from one that has only grown
//     16-23  zeros
//     24-31  checksum of bytes 0-23 (JournalChecksum, journal.h)
//   bytes 32-39  where the entries end, as the last command appended left them
//   bytes 40-47  where the entries end that a flush has put on the disk
//     (these two words serve only to share flushes between stations, RedoLog::Flush;
//     they are zeros in a log started over, and never read after a crash)
//   then, from byte 48, one entry per command, back to back:
//     0-7    the entry's length L, its checksum included
//     8-15   the log's generation, as in the header
//     16-23  length of the index file after the command
//     24-31  length of the map file after the command
//     32-35  number of blocks that follow
//     each block:
//       byte 0       1 = a block of the index file, 2 = of the map file
//       bytes 1-8    its offset in that file
//       bytes 9-12   its length n
//       then n bytes its bytes after the command
//     L-8..L-1       checksum of the entry's bytes 0 to L-9
// The blocks are those a command writes: a whole node of the index file at a node's
// offset, the map file's header fields at 0, a freed record number (4 bytes) past
// the map file's header; an entry that holds any other block fails its checks.
//
// This file is the one place that writes and reads these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/indexkit/journal.h"
#include "platform/files/block_file.h"

namespace data::indexkit {

// The log is emptied into the files once it holds more than this.
constexpr long long kCheckpointBytes = 4LL << 20;
// A file longer than this is no log this kit wrote.
constexpr long long kMostLogBytes = 64LL << 20;
constexpr size_t kRedoHeaderBytes = 32;
constexpr size_t kRedoEntriesStart = 48;  // past the header and the two flush words
constexpr size_t kRedoEntryStart = 16;    // an entry's length and generation

// The bytes of the log's header, and of one entry.
std::string EncodeRedoHeader(uint64_t generation);
std::string EncodeRedoEntry(uint64_t generation, uint64_t index_length, uint64_t map_length,
                            const std::vector<BlockWrite>& writes);

struct RedoEntry {
  uint64_t length = 0;  // of the entry's bytes
  uint64_t index_length = 0;
  uint64_t map_length = 0;
  std::vector<SavedBlock> blocks;  // after only, inside the entry's bytes
};
enum class RedoHeader { kSound, kUnwritten, kDamaged };
RedoHeader DecodeRedoHeader(std::string_view bytes, uint64_t* generation);
// False where the bytes do not begin with a whole, sound entry of that generation.
bool DecodeRedoEntry(std::string_view bytes, uint64_t generation, RedoEntry* entry);
// Whether an entry's first kRedoEntryStart bytes may begin one of that generation,
// and how long it says it is.
bool RedoEntryStart(std::string_view bytes, uint64_t generation, uint64_t* length);
// The log file whole: true when it holds a change its files may not (a sound entry
// of its generation), or when its header does not hold, so that nobody can tell.
bool RedoLogHoldsChanges(std::string_view bytes);

// One open index's view of its log. Every step runs under the command lock, as it
// says, except Flush.
class RedoLog {
 public:
  // name: the log's name in the directory; can_write: the index may be written
  // here; flush: ZEB_SYNC.
  void Attach(platform::Directory* directory, std::string name, bool can_write, bool flush);
  void Close();

  // Under a lock: takes in what other stations appended since the last look, or
  // the whole log anew where it was emptied or replaced. With exclusive and the
  // files writable, a log that fails its checks is set aside (notice()).
  // Returns a kit status; fault() says what went wrong.
  int Refresh(bool exclusive);
  // For one who has just taken the lock, and one about to let it go: on a network
  // file system, what this machine holds of the log is dropped, and what it wrote
  // reaches the server (platform::BlockFile::Refresh, Settle).
  void DropCached() { file_.Refresh(); }
  platform::Status Settle() { return file_.is_open() ? file_.Settle() : platform::Status::Ok(); }
  // Holds no change the files do not.
  bool empty() const { return blocks_[0].empty() && blocks_[1].empty(); }
  long long size() const { return end_; }

  // Puts what the log holds over bytes read from the file at offset (*got of
  // length were there): the logged blocks inside them, and the length the file
  // has with them.
  void Cover(JournalFile file, long long offset, uint8_t* bytes, size_t length, size_t* got) const;
  // The file's length with what the log holds (its own length given).
  long long LengthOf(JournalFile file, long long file_length) const;

  // Under the exclusive lock, after Refresh: appends one command's writes.
  int Append(const std::vector<BlockWrite>& writes);
  // Under the exclusive lock: writes every logged block into the files, waits
  // until they are on the disk, and empties the log.
  int Checkpoint(platform::BlockFile& index, platform::BlockFile& map);
  // With the lock let go: waits until everything appended is on the disk.
  int Flush();

  std::string TakeNotice() { return std::exchange(notice_, std::string()); }
  const std::string& fault() const { return fault_.message(); }
  const platform::Status& fault_status() const { return fault_; }

 private:
  int Fail(int status, std::string fault);
  int Fail(int status, const platform::Status& cause);
  int WriteFailure(const platform::Status& result);
  void Forget();
  int Open();
  int Take(std::string_view bytes);
  int SetAside(const std::string& why);

  platform::Directory* directory_ = nullptr;
  std::string name_;
  bool can_write_ = false;
  bool flush_ = true;
  platform::BlockFile file_;
  bool absent_ = true;       // no log file lies there (as the last look found)
  uint64_t generation_ = 0;  // of the log taken in; 0: none
  long long end_ = 0;        // where the last whole entry taken in ends
  long long file_size_ = 0;  // the file's length, as last measured or made
  bool over_long_ = false;   // longer than any log, as last measured
  // The newest logged bytes of each block, by offset, of the index file and the map file.
  std::map<long long, std::string> blocks_[2];
  long long lengths_[2] = {0, 0};  // the files' lengths as the last entry leaves them
  bool told_ = false;
  bool unflushed_ = false;
  uint64_t flush_generation_ = 0;  // of this process's last entry appended
  long long flush_end_ = 0;        // where it ends
  std::string notice_;
  platform::Status fault_;
};

}  // namespace data::indexkit

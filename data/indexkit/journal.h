// The rollback journal of an index: a file beside the index file, with the same
// base name and the extension "JNL" (JournalPathFor). Before a command writes any
// bytes of the index file or the map file, the journal goes to the disk with those
// bytes as they were (zeros past the file's end) and as the command is about to
// write them, the lengths of both files before and after the command, and the map
// file's first 128 bytes as they were; only once the journal is whole on the disk do the changes
// follow, and once they are on the disk the journal is spent: on the machine's own
// disk its first 8 bytes become "ZEBJNL00" and the file stays for the next command
// to write over (making, writing and removing a file costs a change most of its
// time); on a network file system it is removed, as stations of other machines
// may expect. A spent journal is no journal: nothing of it is ever rolled back.
//
// A journal found live by a later command (or an open) belongs to a command that
// never ended, or to one that ended and whose spent mark did not reach the disk
// (the mark is not waited for: the files were on the disk before the station heard
// the command was done, and a flush of the mark would cost every change one more).
// Files that hold all the command wrote (both lengths as it was to leave them, every
// byte of every saved block that the file holds as the command wrote it, the bytes
// a file grew by among them) are the files of a command that ended: the journal is marked spent and
// the change kept, never undone (JournalCompleted). Otherwise it is rolled back (its blocks put
// back, both files cut to their lengths before) only onto files in a state that command could have
// left:
//   - each file's length lies between its length before and after the command;
//   - every byte of every saved block that the file still holds is either the byte
//     it had or the byte the command was writing there (a write cut short by a
//     crash leaves any mix of the two, in any order, down to single bytes);
//   - every byte of the map file's first 128 bytes that no saved block covers is as
//     it was (the command changes the header only through a saved block).
// The test is on what the command could have left, not on what it found: in the
// middle of a command the files hold any mix of old and new bytes. Files restored
// from a copy after the command died, or an index made anew, differ from that
// almost always: their header counts other records or nodes, or a block the command
// touched holds other entries. Such a journal is set aside (renamed beside the
// index) and the index used as it stands; it is never rolled back and never
// deleted. A copy that holds, in every block the command touched, just what the
// command found or wrote there cannot be told from the files the command left, and
// is rolled back like them: that puts back in those blocks what the command found. A journal
// of the earliest form "ZEBJNL01", which carries nothing to check the files against, is set
// aside. A journal that is not whole fails its checksum: a command that ended while writing
// it had changed nothing yet, but so does a journal damaged since, whose command may have
// left the index half done; nothing in it can be trusted, so it is set aside as well, and
// the index is used as it stands. Only a journal file that holds no byte but zeros (made,
// never written) is removed. A journal of a form this build does not know (its first bytes
// "ZEBJNL" and two digits this file does not name, as a later version may write) is never
// touched: the index is not used while it lies there.
//
// All numbers are little-endian.
//
//   bytes   0-7     "ZEBJNL03"
//   bytes   8-15    the journal's own length L, its checksum included; bytes of the
//                   file past L are left from a longer journal before it, and ignored
//   bytes  16-23    length of the index file before the command
//   bytes  24-31    length of the map file before the command
//   bytes  32-39    length of the index file after the command
//   bytes  40-47    length of the map file after the command
//   bytes  48-175   the map file's first 128 bytes before the command (zeros past
//                   its end)
//   bytes 176-179   number of saved blocks that follow
//   each saved block:
//       byte 0         1 = a block of the index file, 2 = of the map file
//       bytes 1-8      its offset in that file
//       bytes 9-12     its length n
//       then n bytes   its bytes before the command (zeros past the file's end)
//       then n bytes   its bytes after the command
//   bytes L-8..L-1  checksum of bytes 0 to L-9 (JournalChecksum below)
//
// The journal's checksum of n bytes, all arithmetic modulo 2^64, rotl a left
// rotation, with the constants
//   K1 = 0x9E3779B185EBCA87  K2 = 0xC2B2AE3D27D4EB4F
//   K3 = 0x165667B19E3779F9  K4 = 0x85EBCA77C2B2AE63
//   Mix(a, w) = rotl(a + w * K2, 31) * K1
// The bytes are read as 8-byte little-endian words, in stripes of four words.
//   - With n >= 32: four lanes start as v0 = K1 + K2, v1 = K2, v2 = 0, v3 = 0 - K1;
//     for each whole stripe, lane j takes the stripe's word j: vj = Mix(vj, word j).
//     Then h = rotl(v0, 1) + rotl(v1, 7) + rotl(v2, 12) + rotl(v3, 18), and for each
//     lane in turn h = (h ^ Mix(0, vj)) * K1 + K4. With n < 32, h = K3.
//   - h = h + n.
//   - Each whole word after the last whole stripe: h = rotl(h ^ Mix(0, word), 27) * K1 + K4.
//   - Each byte c after the last whole word: h = rotl(h ^ (c * K3), 11) * K1.
//   - Last: h = h ^ (h >> 33); h = h * K2; h = h ^ (h >> 29); h = h * K3; h = h ^ (h >> 32).
// Four independent lanes keep the multiplier busy: a change's journal of a few
// thousand bytes costs a small part of what a checksum byte by byte would.
//
// A spent journal: bytes 0-7 "ZEBJNL00", the rest whatever they were.
//
// The form before this one, "ZEBJNL02", which a station of an earlier version may
// have left, holds the same fields from its byte 8 on (without the journal's
// length: the file is exactly as long as the journal) and ends in the 64-bit
// FNV-1a of every byte before its last 8. It is read, checked and rolled back
// just as this form; nothing writes it any more.
//
// This file is the one place that writes and reads these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/block_file.h"

namespace data::indexkit {

enum class JournalFile : uint8_t { kIndex = 1, kMap = 2 };

constexpr size_t kJournalHeaderBytes = 128;  // of the map file, kept in the journal

struct SavedBlock {
  JournalFile file;
  uint64_t offset;
  std::string_view before;  // inside the journal's bytes
  std::string_view after;   // as long as before
};

// Builds a journal's bytes, block by block.
class JournalWriter {
 public:
  // map_start: the map file's first bytes (up to 128) before the command.
  void Start(uint64_t index_length, uint64_t map_length, std::string_view map_start);
  void Save(JournalFile file, uint64_t offset, const uint8_t* before, const uint8_t* after,
            size_t length);
  // The journal, checksum included; valid until the next Start.
  const std::string& Finish(uint64_t index_length_after, uint64_t map_length_after);

 private:
  std::string bytes_;
  uint32_t blocks_ = 0;
};

struct FileLengths {
  uint64_t index = 0;
  uint64_t map = 0;
};

struct Journal {
  FileLengths before;
  FileLengths after;
  std::string_view map_start;  // kJournalHeaderBytes
  std::vector<SavedBlock> blocks;
};

enum class JournalForm {
  kWhole,
  kNotWhole,   // too short, blocks that do not fill it exactly, a checksum that differs
  kEarlier,    // a whole journal of the earliest form, without what to check the files against
  kSpent,      // the journal of a command that ended: none
  kUnwritten,  // no byte but zeros: a journal file made and never written
  kUnknown,    // a form this build does not know, as a later version may write
};

// bytes: the journal file whole (bytes past the journal's own length are ignored).
JournalForm DecodeJournal(std::string_view bytes, Journal* journal);

// The first bytes of a spent journal; a journal file's first bytes say whether a
// command of it may be live without reading further.
constexpr std::string_view kSpentJournalStart = "ZEBJNL00";
constexpr size_t kJournalStartBytes = 8;
inline bool IsSpentJournal(std::string_view first_bytes) {
  return first_bytes.substr(0, kJournalStartBytes) == kSpentJournalStart;
}

// The checksum of the current form (see the top of this file).
uint64_t JournalChecksum(std::string_view bytes);

// What a check of the files against a journal needs to read of them.
class JournalFiles {
 public:
  virtual ~JournalFiles() = default;
  virtual uint64_t Length(JournalFile file) const = 0;
  // The bytes at offset, as many as the file holds of length; false when they cannot be read.
  virtual bool Read(JournalFile file, uint64_t offset, size_t length, std::string* bytes) = 0;
};

// Empty when the files are in a state the journal's command could have left (see
// the top of this file); otherwise what differs, in words.
std::string JournalMismatch(const Journal& journal, JournalFiles& files);

// True when the files hold all the journal's command wrote: both lengths as it was
// to leave them, every byte a file grew by in a saved block, and every saved block's
// bytes that the file holds as the command wrote them. Checked only on files
// JournalMismatch finds no fault in.
bool JournalCompleted(const Journal& journal, JournalFiles& files);

// The first bytes of a journal file as text for a message ("ZEBJNL04").
std::string JournalStartText(std::string_view bytes);

// What rolling the journal back would do, in words: the blocks it puts back and the
// lengths it cuts the files to.
std::string JournalSummary(const Journal& journal);

// Puts a file beside the index that is never to be used (a damaged journal or redo
// log) out of the way: renamed to the first free name of NAME.set-aside,
// NAME.set-aside-2, ... (100 at the most), the directory flushed with flush.
// *kept_as: the name it is kept by; *no_name: every one of them was taken.
platform::Status SetAsideBesideIndex(const platform::Directory& directory, const std::string& name,
                                     bool flush, std::string* kept_as, bool* no_name);

// What became of a journal that a command left behind, as the last look under a
// lock found it.
struct LeftJournal {
  enum class Outcome {
    kNone,
    kRolledBack,
    kKept,        // its command had ended, only the mark was lost: marked spent
    kSetAside,    // not written for the files as they stand, or damaged: renamed, not applied
    kToRollBack,  // found by a reader that writes nothing: would be rolled back
    kToKeep,      // found by a reader that writes nothing: would be marked spent
    kToSetAside,  // found by a reader that writes nothing: would be set aside
  };
  Outcome outcome = Outcome::kNone;
  std::string journal;   // the journal's path
  bool damaged = false;  // it fails its own checksum: nothing in it is trusted
  std::string why;       // why it does not fit the files, or what is wrong with it (set aside)
  std::string summary;   // what rolling it back does (JournalSummary)
  std::string kept_as;   // its new name, once set aside
};

// Bytes a command writes into the index file or the map file.
struct BlockWrite {
  JournalFile file;
  long long offset;
  const uint8_t* bytes;
  size_t length;
};

// The journal's protocol for one open index: finding a journal another command
// left, settling it, and writing a command's changes through it. The caller holds
// the command lock (command_lock.h) as each step says; this class never takes or
// lets go of it. Steps return a kit status (status_codes.h) and fault() says what
// went wrong.
class RollbackJournal {
 public:
  // The files the journal guards, the directory they lie in and the journal's
  // name there, all kept by the caller for as long as this is attached.
  // write_refusal: why the files cannot be written here, or empty; reader: a
  // reader that writes nothing, not even to settle a journal; flush: ZEB_SYNC.
  void Attach(platform::Directory* directory, std::string name, platform::BlockFile* index,
              platform::BlockFile* map, std::string write_refusal, bool reader, bool flush);
  void Close();
  const std::string& name() const { return name_; }

  // The lock the last look was made under is let go: what it found may change.
  void Forget() { place_ = Place::kUnknown; }
  // Under a lock: whether a journal that may be a live command's lies beside the
  // index (a spent one is none).
  int Look(bool exclusive, bool* live);
  // Under the exclusive lock, once a look found one live: keeps the change of a
  // command that ended, rolls back one onto files in a state its command could
  // have left, sets aside one that does not fit them or is damaged, removes one
  // never written, and refuses one of a form this build does not know. A reader
  // only says in left() which it would be.
  int Settle();
  // After a look or a settling: on a network file system the journal is not kept
  // open between commands.
  void PutDown();

  // Under the exclusive lock: the command's writes, through the journal (the files
  // cut to the new lengths where given, else -1). A command that fails part way
  // puts back what it wrote.
  int Write(const std::vector<BlockWrite>& writes, long long index_length, long long map_length);

  const LeftJournal& left() const { return left_; }
  // What the operator should hear although the command succeeded (a journal set
  // aside), or empty; cleared by the call.
  std::string TakeNotice() { return std::exchange(notice_, std::string()); }
  const std::string& fault() const { return fault_.message(); }
  const platform::Status& fault_status() const { return fault_; }

 private:
  enum class Place { kUnknown, kAbsent, kInHand };
  int Fail(int status, std::string fault);
  int Fail(int status, const platform::Status& cause);
  int WriteFailure(const platform::Status& result);
  int Writable();
  platform::BlockFile& FileOf(JournalFile file) {
    return file == JournalFile::kIndex ? *index_ : *map_;
  }
  platform::Status OpenFile(platform::Directory::Make make);
  platform::Status OpenToRead();
  int SettleBytes(std::string_view bytes);
  int KeepChange();
  int SetAside();
  int RollBack(const Journal& journal);
  int SaveOriginals(JournalFile file, long long from, long long to, long long held,
                    const uint8_t* after);
  platform::Status Hold(bool* made);
  platform::Status WriteBytes(const std::string& bytes);
  platform::Status Spend(size_t written);
  int WriteChanges(const std::vector<BlockWrite>& writes, long long index_length,
                   long long map_length);

  platform::Directory* directory_ = nullptr;
  platform::BlockFile* index_ = nullptr;
  platform::BlockFile* map_ = nullptr;
  std::string name_;
  std::string write_refusal_;
  bool reader_ = false;
  bool flush_ = true;
  // The journal file, on the machine's own disk kept open from the first change or
  // look on (on a network file system only while it is read); where it stands as a
  // look under the exclusive lock held now found it.
  platform::BlockFile file_;
  Place place_ = Place::kUnknown;
  bool stray_told_ = false;
  JournalWriter writer_;
  std::vector<uint8_t> originals_;
  LeftJournal left_;
  std::string notice_;
  platform::Status fault_;
};

}  // namespace data::indexkit

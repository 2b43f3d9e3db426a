#include "data/indexkit/redo_log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "base/byte_order.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kStart = "ZEBRDO01";
constexpr size_t kEntryFields = 36;
constexpr long long kGrowBytes = 1LL << 20;
constexpr long long kAppendedAt = kRedoHeaderBytes;
constexpr long long kFlushedAt = kRedoHeaderBytes + 8;
constexpr size_t kFlushWords = 16;
constexpr size_t kBlockPrefix = 13;
constexpr size_t kChecksumSize = 8;
constexpr long long kMostIndexBytes = static_cast<long long>(UINT16_MAX) * kNodeSize;

void AppendLittle(std::string* bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t Little64(std::string_view bytes, size_t at) {
  return static_cast<uint64_t>(base::GetLittle32(bytes, at)) |
         (static_cast<uint64_t>(base::GetLittle32(bytes, at + 4)) << 32);
}

void Seal(std::string* bytes) {
  AppendLittle(bytes, JournalChecksum(*bytes), 8);
}

int Which(JournalFile file) {
  return file == JournalFile::kIndex ? 0 : 1;
}

// Only the blocks a command writes, inside the lengths the entry gives its files.
bool BlockFits(const SavedBlock& block, uint64_t index_length, uint64_t map_length) {
  uint64_t n = block.after.size();
  if (block.file == JournalFile::kIndex) {
    return n == kNodeSize && block.offset % kNodeSize == 0 &&
           block.offset + n <= static_cast<uint64_t>(kMostIndexBytes) &&
           block.offset + n <= index_length;
  }
  if (block.file != JournalFile::kMap || block.offset + n > map_length) return false;
  if (block.offset == 0) return n == kMapFieldsSize;
  return n == 4 && block.offset >= kMapHeaderSize && (block.offset - kMapHeaderSize) % 4 == 0;
}

// A generation no station is likely to have seen: the log of an index is started
// over a few times a day at most.
uint64_t NewGeneration(uint64_t other) {
  std::random_device device;
  uint64_t drawn =
      (static_cast<uint64_t>(device()) << 32) ^ device() ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return drawn == 0 || drawn == other ? drawn + 1 + other : drawn;
}

}  // namespace

std::string EncodeRedoHeader(uint64_t generation) {
  std::string bytes(kStart);
  AppendLittle(&bytes, generation, 8);
  AppendLittle(&bytes, 0, 8);
  Seal(&bytes);
  return bytes;
}

std::string EncodeRedoEntry(uint64_t generation, uint64_t index_length, uint64_t map_length,
                            const std::vector<BlockWrite>& writes) {
  size_t length = kEntryFields + kChecksumSize;
  for (const BlockWrite& write : writes) length += kBlockPrefix + write.length;
  std::string bytes;
  bytes.reserve(length);
  AppendLittle(&bytes, length, 8);
  AppendLittle(&bytes, generation, 8);
  AppendLittle(&bytes, index_length, 8);
  AppendLittle(&bytes, map_length, 8);
  AppendLittle(&bytes, writes.size(), 4);
  for (const BlockWrite& write : writes) {
    bytes.push_back(static_cast<char>(write.file));
    AppendLittle(&bytes, static_cast<uint64_t>(write.offset), 8);
    AppendLittle(&bytes, write.length, 4);
    bytes.append(reinterpret_cast<const char*>(write.bytes), write.length);
  }
  Seal(&bytes);
  return bytes;
}

RedoHeader DecodeRedoHeader(std::string_view bytes, uint64_t* generation) {
  std::string_view header = bytes.substr(0, kRedoHeaderBytes);
  if (std::all_of(header.begin(), header.end(), [](char c) { return c == 0; })) {
    return RedoHeader::kUnwritten;
  }
  if (header.size() < kRedoHeaderBytes || header.substr(0, kStart.size()) != kStart ||
      JournalChecksum(header.substr(0, kRedoHeaderBytes - kChecksumSize)) !=
          Little64(header, kRedoHeaderBytes - kChecksumSize)) {
    return RedoHeader::kDamaged;
  }
  *generation = Little64(header, 8);
  return RedoHeader::kSound;
}

bool RedoEntryStart(std::string_view bytes, uint64_t generation, uint64_t* length) {
  if (bytes.size() < kRedoEntryStart) return false;
  *length = Little64(bytes, 0);
  return Little64(bytes, 8) == generation && *length >= kEntryFields + kChecksumSize &&
         *length <= static_cast<uint64_t>(kMostLogBytes);
}

bool RedoLogHoldsChanges(std::string_view bytes) {
  uint64_t generation = 0;
  RedoHeader header = DecodeRedoHeader(bytes, &generation);
  if (header == RedoHeader::kUnwritten) return false;
  RedoEntry entry;
  return header == RedoHeader::kDamaged ||
         DecodeRedoEntry(bytes.substr(std::min(bytes.size(), kRedoEntriesStart)), generation,
                         &entry);
}

bool DecodeRedoEntry(std::string_view bytes, uint64_t generation, RedoEntry* entry) {
  if (bytes.size() < kEntryFields + kChecksumSize) return false;
  uint64_t length = Little64(bytes, 0);
  if (length < kEntryFields + kChecksumSize || length > bytes.size()) return false;
  bytes = bytes.substr(0, length);
  size_t end = length - kChecksumSize;
  if (Little64(bytes, 8) != generation ||
      JournalChecksum(bytes.substr(0, end)) != Little64(bytes, end)) {
    return false;
  }
  entry->length = length;
  entry->index_length = Little64(bytes, 16);
  entry->map_length = Little64(bytes, 24);
  entry->blocks.clear();
  uint32_t count = base::GetLittle32(bytes, 32);
  size_t at = kEntryFields;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kBlockPrefix) return false;
    SavedBlock block;
    block.file = static_cast<JournalFile>(bytes[at]);
    block.offset = Little64(bytes, at + 1);
    uint32_t n = base::GetLittle32(bytes, at + 9);
    at += kBlockPrefix;
    if (end - at < n) return false;
    block.after = bytes.substr(at, n);
    at += n;
    if (!BlockFits(block, entry->index_length, entry->map_length)) return false;
    entry->blocks.push_back(block);
  }
  return at == end;
}

void RedoLog::Attach(platform::Directory* directory, std::string name, bool can_write, bool flush) {
  Close();
  directory_ = directory;
  name_ = std::move(name);
  can_write_ = can_write;
  flush_ = flush;
  told_ = false;
  notice_.clear();
}

void RedoLog::Close() {
  file_.Close();
  absent_ = true;
  over_long_ = false;
  unflushed_ = false;
  Forget();
}

int RedoLog::Fail(int status, std::string fault) {
  fault_ = KitFound(status, std::move(fault));
  return status;
}

int RedoLog::Fail(int status, const platform::Status& cause) {
  fault_ = cause;
  return status;
}

int RedoLog::WriteFailure(const platform::Status& result) {
  return Fail(WriteStatusFor(result), result);
}

void RedoLog::Forget() {
  generation_ = 0;
  end_ = 0;
  blocks_[0].clear();
  blocks_[1].clear();
  lengths_[0] = lengths_[1] = 0;
}

int RedoLog::Open() {
  platform::Status opened =
      directory_->OpenFile(name_, platform::Directory::Make::kExisting, &file_);
  if (!can_write_ || opened.kind() == platform::Status::Kind::kDenied) {
    opened = directory_->OpenFile(name_, platform::Directory::Make::kReading, &file_);
  }
  if (opened.kind() == platform::Status::Kind::kNotFound) {
    absent_ = true;  // gone since: only a tool that takes no lock removes it so
    return kOk;
  }
  // Read through a mapping where the file system allows one: a look that finds
  // nothing new then costs no call into the system past the measuring.
  if (opened.ok()) opened = file_.MapForReading(kMostLogBytes);
  if (!opened.ok()) return Fail(kReadError, opened);
  absent_ = false;
  return kOk;
}

int RedoLog::Refresh(bool exclusive) {
  bool held = false;
  platform::FileIdentity identity;
  platform::Status looked = directory_->Identify(name_, &held, &identity);
  if (!looked.ok()) return Fail(kReadError, looked);
  bool opened = false;
  if (held && (!file_.is_open() || !(file_.identity() == identity))) {
    file_.Close();
    Forget();
    int status = Open();
    if (status != kOk) return status;
    held = !absent_;
    opened = true;
  }
  if (!held) {
    file_.Close();
    absent_ = true;
    over_long_ = false;
    Forget();
    return kOk;
  }
  // A writer measures the file, which it may grow; a reader goes by what it can
  // read (through the mapping, without a call into the system), every entry
  // checked: one that the file holds only in part is none.
  long long size = -1;
  if (exclusive || opened) {
    looked = file_.Size(&size);
    if (!looked.ok()) return Fail(kReadError, looked);
    file_size_ = size;
    over_long_ = size > kMostLogBytes;
  }
  if (over_long_) {
    Forget();
    if (!exclusive) return kOk;  // set aside by the next writer, never applied
    return SetAside("it is longer than any log the index kit writes");
  }
  char header[kRedoHeaderBytes];
  size_t got = 0;
  looked = file_.ReadAt(0, header, sizeof(header), &got);
  if (!looked.ok()) return Fail(kReadError, looked);
  uint64_t generation = 0;
  switch (DecodeRedoHeader(std::string_view(header, got), &generation)) {
    case RedoHeader::kUnwritten:
      // Made and never written: no command is in it.
      Forget();
      return kOk;
    case RedoHeader::kDamaged:
      Forget();
      if (!exclusive) return kOk;  // set aside by the next writer, never applied
      return SetAside(
          "its header does not hold: it was changed after it was written, or "
          "not written by the index kit");
    case RedoHeader::kSound:
      break;
  }
  if (generation != generation_ || (size >= 0 && size < end_)) {
    Forget();
    generation_ = generation;
    end_ = kRedoEntriesStart;
  }
  // Entry by entry: past the last one of this generation lie the bytes of entries
  // of an earlier one (the log is written over from its start once emptied), or a
  // torn entry, and nothing of them is read further.
  std::string bytes;
  RedoEntry entry;
  while (end_ < kMostLogBytes) {
    char start[kRedoEntryStart];
    looked = file_.ReadAt(end_, start, sizeof(start), &got);
    if (!looked.ok()) return Fail(kReadError, looked);
    uint64_t length = 0;
    if (!RedoEntryStart(std::string_view(start, got), generation_, &length) ||
        (size >= 0 && length > static_cast<uint64_t>(size - end_))) {
      break;
    }
    bytes.resize(length);
    looked = file_.ReadAt(end_, bytes.data(), bytes.size(), &got);
    if (!looked.ok()) return Fail(kReadError, looked);
    if (!DecodeRedoEntry(std::string_view(bytes).substr(0, got), generation_, &entry)) break;
    for (const SavedBlock& block : entry.blocks) {
      blocks_[Which(block.file)][static_cast<long long>(block.offset)].assign(block.after);
    }
    lengths_[0] = std::max(lengths_[0], static_cast<long long>(entry.index_length));
    lengths_[1] = std::max(lengths_[1], static_cast<long long>(entry.map_length));
    end_ += static_cast<long long>(entry.length);
  }
  return kOk;
}

int RedoLog::SetAside(const std::string& why) {
  std::string told =
      "The redo log " + directory_->host_path() + "/" + name_ + " is damaged (" + why + ")";
  file_.Close();
  absent_ = true;
  over_long_ = false;
  Forget();
  if (!can_write_) {
    // Nothing can be renamed here: the index is used as it stands all the same.
    if (!told_) notice_ = told + "; the index is used as it stands";
    told_ = true;
    return kOk;
  }
  std::string name;
  bool no_name = false;
  platform::Status done = SetAsideBesideIndex(*directory_, name_, flush_, &name, &no_name);
  if (no_name) return Fail(kWriteError, told + "; no free name to keep it by beside the index");
  if (!done.ok()) return WriteFailure(done);
  notice_ = told + "; it is kept as " + name + " and the index is used as it stands";
  return kOk;
}

void RedoLog::Cover(JournalFile file, long long offset, uint8_t* bytes, size_t length,
                    size_t* got) const {
  const std::map<long long, std::string>& blocks = blocks_[Which(file)];
  if (blocks.empty()) return;
  long long logged = lengths_[Which(file)];
  if (*got < length && logged > offset + static_cast<long long>(*got)) {
    size_t upto =
        static_cast<size_t>(std::min<long long>(static_cast<long long>(length), logged - offset));
    std::memset(bytes + *got, 0, upto - *got);
    *got = upto;
  }
  long long end = offset + static_cast<long long>(*got);
  auto block = blocks.upper_bound(offset);
  if (block != blocks.begin()) {
    auto before = std::prev(block);
    if (before->first + static_cast<long long>(before->second.size()) > offset) block = before;
  }
  for (; block != blocks.end() && block->first < end; ++block) {
    long long from = std::max(offset, block->first);
    long long to = std::min(end, block->first + static_cast<long long>(block->second.size()));
    std::memcpy(bytes + (from - offset), block->second.data() + (from - block->first),
                static_cast<size_t>(to - from));
  }
}

long long RedoLog::LengthOf(JournalFile file, long long file_length) const {
  return std::max(file_length, lengths_[Which(file)]);
}

int RedoLog::Append(const std::vector<BlockWrite>& writes) {
  platform::Status done;
  if (absent_) {
    done = directory_->OpenFile(name_, platform::Directory::Make::kNew, &file_);
    if (done.ok()) done = file_.MapForReading(kMostLogBytes);
    // The name must be on the disk before any entry in it counts as done.
    if (done.ok() && flush_) done = directory_->Sync();
    if (!done.ok()) return WriteFailure(done);
    absent_ = false;
    file_size_ = 0;
  }
  if (!file_.writable()) {
    return Fail(kWriteError, platform::Status::OfKind(
                                 platform::Status::Kind::kDenied,
                                 "The redo log " + file_.host_path() + " cannot be written here"));
  }
  if (generation_ == 0) {
    // Made, or never written whole: its header goes to the disk with the first
    // entry's flush, and an entry is told done only after that.
    uint64_t generation = NewGeneration(0);
    std::string start = EncodeRedoHeader(generation) + std::string(kFlushWords, '\0');
    done = file_.WriteAt(0, start.data(), start.size());
    if (!done.ok()) return WriteFailure(done);
    generation_ = generation;
    end_ = kRedoEntriesStart;
    file_size_ = std::max(file_size_, end_);
  }
  long long lengths[2] = {lengths_[0], lengths_[1]};
  for (const BlockWrite& write : writes) {
    long long& length = lengths[Which(write.file)];
    length = std::max(length, write.offset + static_cast<long long>(write.length));
  }
  std::string entry = EncodeRedoEntry(generation_, static_cast<uint64_t>(lengths[0]),
                                      static_cast<uint64_t>(lengths[1]), writes);
  // The file grows ahead of the entries, a stretch of zeros at a time: a flush of
  // what makes a file grow waits for the file system's own log as well, one of what
  // overwrites it does not.
  long long end = end_ + static_cast<long long>(entry.size());
  if (end > file_size_) {
    long long grown = (end / kGrowBytes + 1) * kGrowBytes;
    std::string zeros(static_cast<size_t>(grown - file_size_), '\0');
    done = file_.WriteAt(file_size_, zeros.data(), zeros.size());
    if (!done.ok()) return WriteFailure(done);
    file_size_ = grown;
  }
  // Over whatever lies past the last entry: zeros, a torn entry (no station heard it
  // was done), or entries of an earlier generation.
  done = file_.WriteAt(end_, entry.data(), entry.size());
  if (!done.ok()) return WriteFailure(done);
  for (const BlockWrite& write : writes) {
    blocks_[Which(write.file)][write.offset].assign(reinterpret_cast<const char*>(write.bytes),
                                                    write.length);
  }
  lengths_[0] = lengths[0];
  lengths_[1] = lengths[1];
  end_ += static_cast<long long>(entry.size());
  // Where the entries end now, for the next flush to cover (the word after the
  // header; see Flush).
  std::string appended;
  AppendLittle(&appended, static_cast<uint64_t>(end_), 8);
  done = file_.WriteAt(kAppendedAt, appended.data(), appended.size());
  if (!done.ok()) return WriteFailure(done);
  unflushed_ = true;
  flush_generation_ = generation_;
  flush_end_ = end_;
  return kOk;
}

int RedoLog::Checkpoint(platform::BlockFile& index, platform::BlockFile& map) {
  if (absent_) return kOk;
  if (!file_.writable()) {
    return Fail(kWriteError, platform::Status::OfKind(
                                 platform::Status::Kind::kDenied,
                                 "The redo log " + file_.host_path() + " cannot be written here"));
  }
  platform::Status done;
  for (int which = 0; done.ok() && which < 2; ++which) {
    platform::BlockFile& file = which == 0 ? index : map;
    for (auto block = blocks_[which].begin(); done.ok() && block != blocks_[which].end(); ++block) {
      done = file.WriteAt(block->first, block->second.data(), block->second.size());
    }
  }
  if (done.ok() && flush_) done = index.Sync();
  if (done.ok() && flush_) done = map.Sync();
  // A new generation, on the disk before anything is written into the log again, or
  // into the files through the journal: the entries of the one emptied must never
  // come back. The file keeps its length and is written over from its start (a
  // flush of what overwrites a file costs far less than one of what makes it grow).
  // The flush words start again at nothing with it, and no flush of the generation
  // before may set them meanwhile: that one waits for its flush in the flush lock.
  uint64_t generation = NewGeneration(generation_);
  std::string start = EncodeRedoHeader(generation) + std::string(kFlushWords, '\0');
  bool locked = done.ok() && flush_;
  if (locked) done = file_.LockExclusive();
  locked = locked && done.ok();
  if (done.ok()) done = file_.WriteAt(0, start.data(), start.size());
  if (done.ok() && flush_) done = file_.Sync();
  if (locked) file_.Unlock();
  if (!done.ok()) return WriteFailure(done);
  Forget();
  generation_ = generation;
  end_ = kRedoEntriesStart;
  unflushed_ = false;
  return kOk;
}

// Group commit. The flushes of the stations take turns in the flush lock (an fcntl
// lock over the whole log file, which nothing else locks). The one whose turn it is
// reads where the entries end (the appended word), flushes, and writes that end
// into the flushed word: every entry up to it is on the disk. A station whose entry
// ends before the flushed word of its generation, or whose generation has been
// emptied into the files (flushed there) since, waits no further. The words are
// hints for this alone: nothing reads them after a crash, and the first entry
// appended after one writes the appended word anew.
int RedoLog::Flush() {
  if (!unflushed_) return kOk;
  unflushed_ = false;
  if (!flush_) return kOk;
  platform::Status done = file_.LockExclusive();
  if (!done.ok()) return WriteFailure(done);
  char start[kRedoEntriesStart];
  size_t got = 0;
  uint64_t generation = 0;
  done = file_.ReadAt(0, start, sizeof(start), &got);
  bool sound = done.ok() && got == sizeof(start) &&
               DecodeRedoHeader(std::string_view(start, got), &generation) == RedoHeader::kSound;
  std::string_view words(start, got);
  if (sound && (generation != flush_generation_ ||
                Little64(words, kFlushedAt) >= static_cast<uint64_t>(flush_end_))) {
    file_.Unlock();
    return kOk;
  }
  uint64_t covered = static_cast<uint64_t>(flush_end_);
  if (sound) covered = std::max(covered, Little64(words, kAppendedAt));
  done = file_.Sync();
  if (done.ok() && sound) {
    std::string flushed;
    AppendLittle(&flushed, covered, 8);
    done = file_.WriteAt(kFlushedAt, flushed.data(), flushed.size());
  }
  file_.Unlock();
  return done.ok() ? kOk : WriteFailure(done);
}

}  // namespace data::indexkit

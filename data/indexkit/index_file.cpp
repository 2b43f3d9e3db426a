#include "data/indexkit/index_file.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "data/indexkit/status_codes.h"
#include "platform/settings/settings.h"

namespace data::indexkit {
namespace {

// How many freed record numbers the map file's mapping reaches.
constexpr uint32_t kMappedFreedRecords = 1u << 18;

uint64_t node_reads = 0;

constexpr long long NodeOffset(uint16_t number) {
  return static_cast<long long>(number - 1) * kNodeSize;
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  size_t colon = path.find(':');
  size_t name_start = colon == std::string_view::npos ? 0 : colon + 1;
  size_t dot = path.rfind('.');
  std::string base(
      path.substr(0, dot == std::string_view::npos || dot < name_start ? path.size() : dot));
  return base + "." + std::string(extension);
}

}  // namespace

std::string MapPathFor(std::string_view index_path) {
  return WithExtension(index_path, "MAP");
}

std::string JournalPathFor(std::string_view index_path) {
  return WithExtension(index_path, "JNL");
}

std::string RedoLogPathFor(std::string_view index_path) {
  return WithExtension(index_path, "RDO");
}

uint64_t NodeReadCount() {
  return node_reads;
}

int IndexFile::Fail(int status, std::string fault) {
  fault_ = KitFound(status, std::move(fault));
  return status;
}

int IndexFile::Fail(int status, const platform::Status& cause) {
  fault_ = cause;
  return status;
}

int IndexFile::WriteFailure(const platform::Status& result) {
  return Fail(WriteStatusFor(result), result);
}

int IndexFile::OpenFiles(std::string_view index_path, Access access) {
  Close();
  journal_ = RollbackJournal();
  access_ = access;
  write_refusal_.clear();
  platform::Status setting = platform::SyncSetting(&flush_);
  bool keep = true;
  if (setting.ok()) setting = platform::LeaseSetting(&keep);
  keeps_locks_ = keep;
  if (!setting.ok()) return Fail(kNotCreatedOnOpen, setting);
  std::string map_path = MapPathFor(index_path);
  auto open_both = [&](platform::BlockFile::Access how) {
    platform::Status result = index_.Open(index_path, how);
    if (result.ok()) result = map_.Open(map_path, how);
    return result;
  };
  platform::Status opened =
      open_both(access == Access::kReadOnly ? platform::BlockFile::Access::kReadOnly
                                            : platform::BlockFile::Access::kReadWrite);
  if (opened.kind() == platform::Status::Kind::kDenied && access == Access::kStation) {
    // What cannot be written here may still be searched.
    std::string refusal = opened.message();
    opened = open_both(platform::BlockFile::Access::kReadOnly);
    if (opened.ok()) write_refusal_ = std::move(refusal);
  }
  if (opened.ok() && index_.host_path() == map_.host_path()) {
    opened = platform::Status::Error("The index " + std::string(index_path) +
                                     " cannot be its own map file");
  }
  if (opened.ok()) opened = directory_.OpenAround(index_.host_path());
  if (opened.ok()) {
    const std::string& host = index_.host_path();
    std::string name = host.substr(host.rfind('/') + 1);
    std::string journal_name = JournalPathFor(name);
    if (strcasecmp(journal_name.c_str(), name.c_str()) == 0) {
      opened = platform::Status::Error("The index " + std::string(index_path) +
                                       " cannot be its own journal");
    }
    bool writable = access == Access::kStation && index_.writable() && map_.writable();
    journal_.Attach(&directory_, std::move(journal_name), &index_, &map_,
                    writable ? std::string() : WriteRefusal(), access == Access::kReadOnly, flush_);
    std::string log_name = RedoLogPathFor(name);
    uses_log_ = strcasecmp(log_name.c_str(), name.c_str()) != 0;
    log_.Attach(&directory_, std::move(log_name), writable, flush_);
    std::string counter = CounterPathFor(name);
    if (strcasecmp(counter.c_str(), name.c_str()) == 0) {
      opened = platform::Status::Error("The index " + std::string(index_path) +
                                       " cannot be its own change counter");
    }
    counter_.Bind(std::move(counter));
  }
  if (opened.ok()) opened = index_.MapForReading(static_cast<long long>(UINT16_MAX) * kNodeSize);
  // Every command reads the map header, so the map file is mapped as well: its
  // header and the first freed record numbers; numbers past these are read from
  // the file.
  if (opened.ok()) opened = map_.MapForReading(FreedRecordOffset(kMappedFreedRecords));
  if (!opened.ok()) {
    Close();
    return Fail(kNotCreatedOnOpen, opened);
  }
  return kOk;
}

int IndexFile::Open(std::string_view index_path, bool network, Access access) {
  int status = OpenFiles(index_path, access);
  if (status != kOk) return status;
  // A station's searches keep the lock between commands; the tools that open an
  // index for themselves take it at the start of each command and let it go at its
  // end.
  // Through the redo log a change flushes once it has let the lock go; through the
  // journal it flushes while it holds it.
  lock_.Bind(map_, network && access == Access::kStation, flush_ && !UsesLog());
  status = Begin(network, Intent::kRead);
  if (status == kOk) status = MeasureIndex();
  if (status == kOk && index_size_ < NodeOffset(header_.node_count) + kNodeSize) {
    status = Fail(kReadError, "the index file holds " + std::to_string(index_size_ / kNodeSize) +
                                  " whole nodes but the map file counts " +
                                  std::to_string(header_.node_count));
  }
  Abandon();
  if (status != kOk) Close();
  return status;
}

int IndexFile::OpenForRepair(std::string_view index_path) {
  int status = OpenFiles(index_path, Access::kStation);
  if (status == kOk) lock_.Bind(map_, false, flush_ && !UsesLog());
  if (status == kOk) status = Writable();
  if (status == kOk) status = Lock(CommandLock::Held::kExclusive);
  if (status == kOk) status = RecoverJournal();
  // What the log holds goes into the files: a rebuild or a copy takes them whole.
  if (status == kOk && uses_log_) status = FromLog(log_.Refresh(true));
  if (status == kOk) status = EmptyLog();
  if (status != kOk) Close();
  return status;
}

void IndexFile::Close() {
  run_ = ReadRun{};
  Unlock();
  // A process that logged changes empties the log into the files as it lets the
  // index go, as the last to use it would, so that an index nobody has open stands
  // whole in its own files. Where the lock or a write fails, the log stays, and
  // says the same.
  if (logged_ && Lock(CommandLock::Held::kExclusive) == kOk) {
    if (FromLog(log_.Refresh(true)) == kOk) EmptyLog();
    Unlock();
  }
  logged_ = false;
  lock_.Forget(map_);
  ForgetNodes();
  index_.Close();
  map_.Close();
  journal_.Close();
  log_.Close();
  appended_ = false;
  counter_.Close();
  directory_.Close();
  used_ = 0;
  pending_records_.clear();
}

int IndexFile::ReadHeader() {
  uint8_t bytes[kMapFieldsSize];
  size_t got = 0;
  platform::Status read = ReadThrough(JournalFile::kMap, 0, bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read);
  platform::Status decoded = DecodeMapFields(bytes, got, &header_);
  if (!decoded.ok()) return Fail(kReadError, decoded);
  stored_header_ = header_;
  return kOk;
}

std::string IndexFile::WriteRefusal() const {
  if (write_refusal_.empty()) return "the index is open for reading only";
  return write_refusal_ + "; the index can be read here but not written";
}

int IndexFile::Writable() {
  if (access_ == Access::kStation && index_.writable() && map_.writable()) return kOk;
  return Fail(kWriteError,
              platform::Status::OfKind(platform::Status::Kind::kDenied, WriteRefusal()));
}

// A file open for reading only cannot take the exclusive lock; the shared one keeps
// writers out as well while it is held, and such a file is never written.
int IndexFile::Lock(CommandLock::Held how) {
  if (how == CommandLock::Held::kExclusive && !map_.writable()) how = CommandLock::Held::kShared;
  platform::Status lock = lock_.Take(map_, how);
  if (!lock.ok()) return Fail(kLockRefused, lock);
  ++locks_taken_;
  // Another machine may have changed the files since this one last read them; its
  // change counter says whether one did.
  unchanged_ = index_.on_network() && counter_.Unchanged(directory_);
  if (!unchanged_) {
    index_.Refresh();
    map_.Refresh();
    log_.DropCached();
  }
  return kOk;
}

// What the command wrote reaches the server before the next holder, on another
// machine, reads it. A failure to get there cannot be told from one to reach the
// disk, which a command with flushes off never waits for either.
void IndexFile::Unlock() {
  journal_.Forget();
  counter_.LockGivenUp();
  if (lock_.held() != CommandLock::Held::kNone) {
    index_.Settle();
    map_.Settle();
    log_.Settle();
  }
  lock_.Release(map_);
}

int IndexFile::Begin(bool network, Intent intent) {
  pending_records_.clear();
  int status = kOk;
  bool continued = false;
  unchanged_ = false;
  if (run_.kept()) {
    // The search before kept the lock for this one: nobody has changed anything.
    if (intent == Intent::kRead) {
      if (used_ >= kKeptNodes) ForgetNodes();
      return kOk;
    }
    run_.LetGo();
    Unlock();
  }
  if (network && lock_.held() == CommandLock::Held::kNone) {
    status = Lock(intent == Intent::kChange ? CommandLock::Held::kExclusive
                                            : CommandLock::Held::kShared);
    continued = status == kOk && lock_.continued();
  }
  // A search that goes on under the shared lock the search before it kept finds
  // the files as that one left them: no journal can have come since it looked (a
  // journal is only written under the exclusive lock), nor any change, so the
  // nodes it checked still hold; up to kKeptNodes are kept. The header is read
  // again all the same (from the mapping, without a call into the system), and a
  // header that differs, as only a tool ignoring the lock could make it, drops them.
  if (continued && journal_looked_ && used_ < kKeptNodes) {
    MapHeader before = stored_header_;
    status = ReadHeader();
    if (status != kOk || !(stored_header_ == before)) ForgetNodes();
    return status;
  }
  // On a network file system the counter says the same of another lock: the nodes,
  // the header and the journal's absence hold from the last command.
  if (status == kOk && unchanged_ && journal_looked_ && used_ < kKeptNodes) return kOk;
  ForgetNodes();
  journal_looked_ = false;
  if (status == kOk) status = RecoverJournal();
  if (status == kOk && uses_log_) {
    status = FromLog(log_.Refresh(lock_.held() == CommandLock::Held::kExclusive));
  }
  if (status == kOk) status = ReadHeader();
  return status;
}

void IndexFile::ForgetNodes() {
  while (used_ > 0) DropNewest();
}

// Only a command that adds a node needs the length: node reads past the length
// the index file last had measure it again by themselves.
int IndexFile::MeasureIndex() {
  platform::Status measured = SizeThrough(JournalFile::kIndex, &index_size_);
  return measured.ok() ? kOk : Fail(kReadError, measured);
}

void IndexFile::Abandon() {
  // What a search read may serve the next one (Begin decides); what a change
  // made in memory and did not write must never.
  bool clean = lock_.held() != CommandLock::Held::kExclusive;
  for (size_t i = 0; clean && i < used_; ++i) clean = pool_[i]->state == State::kClean;
  if (!clean) ForgetNodes();
  pending_records_.clear();
  header_ = stored_header_;
  if (clean && lock_.held() == CommandLock::Held::kShared &&
      run_.Keep(map_, CommandLock::kGateByte)) {
    return;
  }
  Unlock();
}

void IndexFile::KeepSearchesTogether(bool on) {
  Pause();
  if (on && keeps_locks_) {
    run_.Start();
  } else {
    run_.End();
  }
}

void IndexFile::Pause() {
  if (!run_.kept()) return;
  run_.LetGo();
  Unlock();
}

int IndexFile::Commit() {
  // New nodes lie past the end the stored header knows, and the freed record numbers
  // past its count: writing them first changes nothing another reader can see, so
  // a full disk most likely stops the command before the tree is touched.
  std::vector<CachedNode*> added;
  std::vector<CachedNode*> changed;
  for (size_t i = 0; i < used_; ++i) {
    CachedNode* cached = pool_[i].get();
    if (cached->state == State::kClean) continue;
    (cached->number > stored_header_.node_count ? added : changed).push_back(cached);
  }
  std::sort(added.begin(), added.end(),
            [](const CachedNode* a, const CachedNode* b) { return a->number < b->number; });
  writes_.clear();
  for (CachedNode* cached : added) {
    writes_.push_back({JournalFile::kIndex, NodeOffset(cached->number), cached->bytes, kNodeSize});
  }
  record_bytes_.resize(4 * pending_records_.size());
  for (size_t i = 0; i < pending_records_.size(); ++i) {
    base::PutLittle32(&record_bytes_[4 * i], pending_records_[i].record);
    writes_.push_back({JournalFile::kMap, FreedRecordOffset(pending_records_[i].position),
                       &record_bytes_[4 * i], 4});
  }
  for (CachedNode* cached : changed) {
    writes_.push_back({JournalFile::kIndex, NodeOffset(cached->number), cached->bytes, kNodeSize});
  }
  uint8_t header_bytes[kMapFieldsSize];
  if (!(header_ == stored_header_)) {
    EncodeMapFields(header_, header_bytes);
    writes_.push_back({JournalFile::kMap, 0, header_bytes, kMapFieldsSize});
  }
  int status = kOk;
  if (!writes_.empty()) {
    status = UsesLog() ? WriteThroughLog(writes_) : WriteThroughJournal(writes_, -1, -1);
  }
  if (status == kOk) stored_header_ = header_;
  platform::Status settled = index_.Settle();
  if (settled.ok()) settled = map_.Settle();
  if (status == kOk && !settled.ok()) status = WriteFailure(settled);
  // On the server whole: the counter as this change moved it on speaks for it.
  if (status == kOk && !writes_.empty()) counter_.Written();
  Abandon();
  // The flush waits until the lock is let go, so that the stations whose changes
  // were appended meanwhile share it; the command is done only once it is over.
  if (appended_) {
    appended_ = false;
    int flushed = FromLog(log_.Flush());
    if (status == kOk) status = flushed;
  }
  return status;
}

int IndexFile::RecoverJournal() {
  bool live = false;
  int status = FromJournal(journal_.Look(lock_.held() == CommandLock::Held::kExclusive, &live));
  if (status != kOk) return status;
  if (!live) {
    journal_looked_ = lock_.held() != CommandLock::Held::kNone;
    journal_.PutDown();
    return kOk;
  }
  // The journal is settled under the exclusive lock, even in mode 0 (it may be a
  // live command's); a search that finds it keeps that lock to its end.
  CommandLock::Held before = lock_.held();
  if (before != CommandLock::Held::kExclusive) {
    status = Lock(CommandLock::Held::kExclusive);
    if (status == kOk) status = FromJournal(journal_.Look(true, &live));
  }
  if (status == kOk && live && access_ == Access::kStation && index_.writable() &&
      map_.writable()) {
    // Settling may put the files back as they were before the journal's command:
    // the counter moves on first, so that no station elsewhere goes on with what it
    // kept of them.
    status = MoveCounterOn();
  }
  if (status == kOk && live) status = FromJournal(journal_.Settle());
  journal_.PutDown();
  if (before == CommandLock::Held::kNone) Unlock();
  return status;
}

int IndexFile::FromJournal(int status) {
  if (status != kOk) fault_ = journal_.fault_status();
  return status;
}

// Under the exclusive lock, before a change writes its first byte (its journal or
// its log entry included).
int IndexFile::MoveCounterOn() {
  platform::Status moved = counter_.MoveOn(directory_, index_.on_network());
  return moved.ok() ? kOk : Fail(kWriteError, moved);
}

int IndexFile::FromLog(int status) {
  if (status != kOk) fault_ = log_.fault_status();
  return status;
}

// What the log holds goes into the files first: a journal's blocks, saved as the
// files hold them, must be the blocks as every station reads them.
int IndexFile::WriteThroughJournal(const std::vector<BlockWrite>& writes, long long index_length,
                                   long long map_length) {
  int status = Writable();
  bool took_lock = status == kOk && lock_.held() == CommandLock::Held::kNone;
  if (took_lock) status = Lock(CommandLock::Held::kExclusive);
  if (status == kOk && took_lock && uses_log_) {
    status = FromLog(log_.Refresh(true));
  }
  if (status == kOk) status = MoveCounterOn();
  if (status == kOk) status = EmptyLog();
  if (status == kOk) status = FromJournal(journal_.Write(writes, index_length, map_length));
  if (took_lock) Unlock();
  return status;
}

// Under the exclusive lock. A log grown past its bound is emptied into the files
// first, so that no station's reads and no start after a crash go through more
// than that.
int IndexFile::WriteThroughLog(const std::vector<BlockWrite>& writes) {
  int status = Writable();
  bool took_lock = status == kOk && lock_.held() == CommandLock::Held::kNone;
  if (took_lock) status = Lock(CommandLock::Held::kExclusive);
  if (status == kOk && took_lock) status = FromLog(log_.Refresh(true));
  if (status == kOk) status = MoveCounterOn();
  if (status == kOk && log_.size() > kCheckpointBytes) status = EmptyLog();
  if (status == kOk) status = FromLog(log_.Append(writes));
  appended_ = status == kOk;
  logged_ = logged_ || appended_;
  if (took_lock) Unlock();
  return status;
}

int IndexFile::EmptyLog() {
  if (!uses_log_ || log_.empty()) return kOk;
  return FromLog(log_.Checkpoint(index_, map_));
}

platform::Status IndexFile::ReadThrough(JournalFile file, long long offset, void* bytes,
                                        size_t length, size_t* got) {
  platform::Status read = FileOf(file).ReadAt(offset, bytes, length, got);
  if (read.ok()) log_.Cover(file, offset, static_cast<uint8_t*>(bytes), length, got);
  return read;
}

platform::Status IndexFile::SizeThrough(JournalFile file, long long* size) {
  platform::Status measured = FileOf(file).Size(size);
  if (measured.ok()) *size = log_.LengthOf(file, *size);
  return measured;
}

std::string IndexFile::TakeNotice() {
  std::string journal = journal_.TakeNotice();
  std::string log = log_.TakeNotice();
  return journal.empty() || log.empty() ? journal + log : journal + "; " + log;
}

// The nodes in hand are found by number through an open-addressed table of their
// places in the pool (place + 1; 0 is a free cell).
size_t IndexFile::CellOf(uint16_t number) const {
  size_t cell = (number * 40503u) % kPlaceCells;
  while (place_[cell] != 0 && pool_[place_[cell] - 1]->number != number) {
    cell = (cell + 1) % kPlaceCells;
  }
  return cell;
}

void IndexFile::Unplace(uint16_t number) {
  // Nodes go only newest first (DropNewest), and no node placed later has probed
  // past the newest one's cell, so emptying it breaks no chain.
  place_[CellOf(number)] = 0;
}

IndexFile::CachedNode* IndexFile::Cached(uint16_t number) {
  uint16_t place = place_[CellOf(number)];
  return place == 0 ? nullptr : pool_[place - 1].get();
}

IndexFile::CachedNode* IndexFile::NewCached(uint16_t number) {
  if (used_ == pool_.size()) pool_.push_back(std::make_unique<CachedNode>());
  CachedNode* cached = pool_[used_++].get();
  cached->number = number;
  cached->state = State::kClean;
  place_[CellOf(number)] = static_cast<uint16_t>(used_);
  return cached;
}

void IndexFile::DropNewest() {
  Unplace(pool_[used_ - 1]->number);
  --used_;
}

int IndexFile::ReadNodeBytes(uint16_t number, uint8_t* bytes) {
  if (number < 1 || number > header_.node_count) {
    return Fail(kReadError, "node " + std::to_string(number) + " lies outside the " +
                                std::to_string(header_.node_count) + " nodes of the index");
  }
  size_t got = 0;
  platform::Status read =
      ReadThrough(JournalFile::kIndex, NodeOffset(number), bytes, kNodeSize, &got);
  ++node_reads;
  if (!read.ok()) return Fail(kReadError, read);
  if (got < kNodeSize) {
    return Fail(kReadError, "the index file ends before node " + std::to_string(number));
  }
  return kOk;
}

int IndexFile::Read(uint16_t number, Node* node) {
  CachedNode* cached = Cached(number);
  if (cached != nullptr) {
    if (cached->state == State::kFreed) {
      return Fail(kReadError, "node " + std::to_string(number) + " is reached after it was freed");
    }
    *node = ViewOf(cached);
    return kOk;
  }
  cached = NewCached(number);
  int status = ReadNodeBytes(number, cached->bytes);
  if (status == kOk) {
    platform::Status sound = ValidateNode(cached->bytes, number, header_);
    if (!sound.ok()) status = Fail(kReadError, sound);
  }
  if (status != kOk) {
    DropNewest();
    return status;
  }
  std::memset(cached->bytes + kNodeSize, 0, kNodeBufferSize - kNodeSize);
  *node = ViewOf(cached);
  return kOk;
}

int IndexFile::Change(uint16_t number, Node* node) {
  int status = Read(number, node);
  if (status == kOk) Cached(number)->state = State::kChanged;
  return status;
}

int IndexFile::AllocateFromChain(Node* node) {
  uint16_t number = header_.first_free;
  CachedNode* cached = Cached(number);
  if (cached != nullptr && cached->state != State::kFreed) {
    return Fail(kReadError,
                "the free-node chain reaches node " + std::to_string(number) + ", which is in use");
  }
  if (cached == nullptr) {
    cached = NewCached(number);
    int status = ReadNodeBytes(number, cached->bytes);
    if (status == kOk && LooksInUse(cached->bytes, number, header_)) {
      status = Fail(kReadError, "the free-node chain reaches node " + std::to_string(number) +
                                    ", which is in use");
    }
    if (status != kOk) {
      DropNewest();
      return status;
    }
  }
  uint16_t next = NextFreeNode(cached->bytes);
  if (next > header_.node_count || next == number) {
    return Fail(kReadError,
                "free node " + std::to_string(number) + " links to node " + std::to_string(next));
  }
  header_.first_free = next;
  std::memset(cached->bytes, 0, kNodeBufferSize);
  cached->state = State::kChanged;
  *node = ViewOf(cached);
  node->set_number(number);
  return kOk;
}

int IndexFile::Allocate(Node* node) {
  if (header_.first_free != 0) return AllocateFromChain(node);
  if (header_.node_count == UINT16_MAX) {
    return Fail(kKeySpaceFull, "the index file holds the most nodes it can number");
  }
  if (header_.node_count == stored_header_.node_count) {
    int status = MeasureIndex();
    if (status != kOk) return status;
    if (index_size_ < NodeOffset(header_.node_count) + kNodeSize) {
      return Fail(kReadError,
                  "the index file ends before its last node " + std::to_string(header_.node_count));
    }
  }
  CachedNode* cached = NewCached(++header_.node_count);
  std::memset(cached->bytes, 0, kNodeBufferSize);
  cached->state = State::kChanged;
  *node = ViewOf(cached);
  node->set_number(cached->number);
  return kOk;
}

void IndexFile::Free(uint16_t number) {
  CachedNode* cached = Cached(number);
  if (cached == nullptr) return;  // only nodes the command has read are freed
  std::memset(cached->bytes, 0, kNodeBufferSize);
  base::PutLittle16(cached->bytes, header_.first_free);
  cached->state = State::kFreed;
  header_.first_free = number;
}

int IndexFile::TakeRecordNumber(uint32_t* record) {
  if (header_.freed_count == 0) {
    if (header_.highest_record == UINT32_MAX) {
      return Fail(kKeySpaceFull, "every record number has been given out");
    }
    *record = ++header_.highest_record;
    return kOk;
  }
  uint32_t position = header_.freed_count - 1;
  uint8_t bytes[4];
  size_t got = 0;
  platform::Status read =
      ReadThrough(JournalFile::kMap, FreedRecordOffset(position), bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read);
  if (got < sizeof(bytes)) {
    return Fail(kReadError,
                "the map file ends before freed record number " + std::to_string(position + 1));
  }
  uint32_t freed = base::GetLittle32(bytes);
  if (freed < 1 || freed > header_.highest_record) {
    return Fail(kReadError, "freed record number " + std::to_string(freed) + " lies outside 1 to " +
                                std::to_string(header_.highest_record));
  }
  header_.freed_count = position;
  *record = freed;
  return kOk;
}

void IndexFile::FreeRecordNumber(uint32_t record) {
  pending_records_.push_back({header_.freed_count, record});
  ++header_.freed_count;
}

int IndexFile::ReadFreedRecords(std::vector<uint32_t>* records) {
  long long map_size = 0;
  platform::Status measured = SizeThrough(JournalFile::kMap, &map_size);
  if (!measured.ok()) return Fail(kReadError, measured);
  long long held = map_size < kMapHeaderSize ? 0 : (map_size - kMapHeaderSize) / 4;
  if (held < header_.freed_count) {
    return Fail(kReadError, "the map file holds " + std::to_string(held) + " of its " +
                                std::to_string(header_.freed_count) + " freed record numbers");
  }
  records->assign(header_.freed_count, 0);
  std::vector<uint8_t> bytes(4ULL * header_.freed_count);
  size_t got = 0;
  platform::Status read =
      ReadThrough(JournalFile::kMap, FreedRecordOffset(0), bytes.data(), bytes.size(), &got);
  if (!read.ok()) return Fail(kReadError, read);
  if (got < bytes.size()) return Fail(kReadError, "the map file ends among its freed records");
  for (uint32_t i = 0; i < header_.freed_count; ++i)
    (*records)[i] = base::GetLittle32(&bytes[4 * i]);
  return kOk;
}

int IndexFile::Sizes(long long* index_size, long long* map_size) {
  platform::Status measured = SizeThrough(JournalFile::kIndex, index_size);
  if (measured.ok()) measured = SizeThrough(JournalFile::kMap, map_size);
  return measured.ok() ? kOk : Fail(kReadError, measured);
}

int IndexFile::ReadHeaderBytes(uint8_t* bytes, size_t* got) {
  platform::Status read = ReadThrough(JournalFile::kMap, 0, bytes, kMapHeaderSize, got);
  return read.ok() ? kOk : Fail(kReadError, read);
}

int IndexFile::ReadWholeFiles(std::string* index_bytes, std::string* map_bytes) {
  for (JournalFile which : {JournalFile::kIndex, JournalFile::kMap}) {
    std::string* bytes = which == JournalFile::kIndex ? index_bytes : map_bytes;
    long long size = 0;
    platform::Status read = SizeThrough(which, &size);
    size_t got = 0;
    bytes->assign(static_cast<size_t>(size), '\0');
    if (read.ok()) read = ReadThrough(which, 0, bytes->data(), bytes->size(), &got);
    if (!read.ok()) return Fail(kReadError, read);
    bytes->resize(got);
  }
  return kOk;
}

int IndexFile::Rewrite(const std::string& index_bytes, const std::string& map_bytes) {
  std::vector<BlockWrite> writes = {
      {JournalFile::kIndex, 0, reinterpret_cast<const uint8_t*>(index_bytes.data()),
       index_bytes.size()},
      {JournalFile::kMap, 0, reinterpret_cast<const uint8_t*>(map_bytes.data()), map_bytes.size()},
  };
  return WriteThroughJournal(writes, static_cast<long long>(index_bytes.size()),
                             static_cast<long long>(map_bytes.size()));
}

}  // namespace data::indexkit

#include "data/indexkit/index_file.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "data/indexkit/status_codes.h"
#include "platform/settings.h"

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

uint64_t NodeReadCount() {
  return node_reads;
}

int IndexFile::Fail(int status, std::string fault) {
  fault_ = std::move(fault);
  return status;
}

int IndexFile::WriteFailure(const platform::Status& result) {
  return Fail(result.kind() == platform::Status::Kind::kNoSpace ? kDiskFull : kWriteError,
              result.message());
}

int IndexFile::OpenFiles(std::string_view index_path, Access access) {
  Close();
  access_ = access;
  write_refusal_.clear();
  stray_journal_told_ = false;
  left_journal_ = LeftJournal{};
  platform::Status setting = platform::SyncSetting(&flush_);
  bool keep = true;
  if (setting.ok()) setting = platform::LeaseSetting(&keep);
  keeps_locks_ = keep;
  if (!setting.ok()) return Fail(kNotCreatedOnOpen, setting.message());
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
    journal_name_ = JournalPathFor(name);
    if (strcasecmp(journal_name_.c_str(), name.c_str()) == 0) {
      opened = platform::Status::Error("The index " + std::string(index_path) +
                                       " cannot be its own journal");
    }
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
    return Fail(kNotCreatedOnOpen, opened.message());
  }
  return kOk;
}

int IndexFile::Open(std::string_view index_path, bool network, Access access) {
  int status = OpenFiles(index_path, access);
  if (status != kOk) return status;
  // A station's searches keep the lock between commands; the tools that open an
  // index for themselves take it for each command as before.
  lock_.Bind(map_, network && access == Access::kStation);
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
  if (status == kOk) lock_.Bind(map_, false);
  if (status == kOk) status = Writable();
  if (status == kOk) status = Lock(CommandLock::Held::kExclusive);
  if (status == kOk) status = RecoverJournal();
  if (status != kOk) Close();
  return status;
}

void IndexFile::Close() {
  run_ = ReadRun{};
  Unlock();
  lock_.Forget(map_);
  ForgetNodes();
  index_.Close();
  map_.Close();
  journal_file_.Close();
  journal_place_ = JournalPlace::kUnknown;
  counter_.Close();
  directory_.Close();
  used_ = 0;
  pending_records_.clear();
}

int IndexFile::ReadHeader() {
  uint8_t bytes[kMapFieldsSize];
  size_t got = 0;
  platform::Status read = map_.ReadAt(0, bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read.message());
  platform::Status decoded = DecodeMapFields(bytes, got, &header_);
  if (!decoded.ok()) return Fail(kReadError, decoded.message());
  stored_header_ = header_;
  return kOk;
}

int IndexFile::Writable() {
  if (access_ == Access::kStation && index_.writable() && map_.writable()) return kOk;
  if (write_refusal_.empty()) return Fail(kWriteError, "the index is open for reading only");
  return Fail(kWriteError, write_refusal_ + "; the index can be read here but not written");
}

// A file open for reading only cannot take the exclusive lock; the shared one keeps
// writers out as well while it is held, and such a file is never written.
int IndexFile::Lock(CommandLock::Held how) {
  if (how == CommandLock::Held::kExclusive && !map_.writable()) how = CommandLock::Held::kShared;
  platform::Status lock = lock_.Take(map_, how);
  if (!lock.ok()) return Fail(kLockRefused, lock.message());
  ++locks_taken_;
  // Another machine may have changed the files since this one last read them; its
  // change counter says whether one did.
  unchanged_ = index_.on_network() && counter_.Unchanged(directory_);
  if (!unchanged_) {
    index_.Refresh();
    map_.Refresh();
  }
  return kOk;
}

// What the command wrote reaches the server before the next holder, on another
// machine, reads it. A failure to get there cannot be told from one to reach the
// disk, which a command with flushes off never waits for either.
void IndexFile::Unlock() {
  journal_place_ = JournalPlace::kUnknown;
  counter_.LockGivenUp();
  if (lock_.held() != CommandLock::Held::kNone) {
    index_.Settle();
    map_.Settle();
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
  if (status == kOk) status = ReadHeader();
  return status;
}

void IndexFile::ForgetNodes() {
  while (used_ > 0) DropNewest();
}

// Only a command that adds a node needs the length: node reads past the length
// the index file last had measure it again by themselves.
int IndexFile::MeasureIndex() {
  platform::Status measured = index_.Size(&index_size_);
  return measured.ok() ? kOk : Fail(kReadError, measured.message());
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
  int status = writes_.empty() ? kOk : WriteThroughJournal(writes_, -1, -1);
  if (status == kOk) stored_header_ = header_;
  platform::Status settled = index_.Settle();
  if (settled.ok()) settled = map_.Settle();
  if (status == kOk && !settled.ok()) status = WriteFailure(settled);
  // On the server whole: the counter as this change moved it on speaks for it.
  if (status == kOk && !writes_.empty()) counter_.Written();
  Abandon();
  return status;
}

// The journal's first bytes say whether a command of it may be live; a spent one
// is no journal. On the machine's own disk the file stays open between commands and
// its first bytes are read through it (a mapping) for as long as the name still
// leads to it: another station may have settled it since, or one of another machine
// removed it and made it anew.
int IndexFile::LookForJournal(bool* live) {
  *live = false;
  journal_place_ = JournalPlace::kUnknown;
  bool exclusive = lock_.held() == CommandLock::Held::kExclusive;
  bool keep = !index_.on_network();
  bool held = false;
  platform::FileIdentity identity;
  platform::Status looked = directory_.Identify(journal_name_, &held, &identity);
  if (!looked.ok()) return Fail(kReadError, looked.message());
  if (held && (!keep || !journal_file_.is_open() || !(journal_file_.identity() == identity))) {
    journal_file_.Close();
    looked = OpenJournalToRead();
    // Gone since: only a tool that takes no lock removes it so.
    if (looked.kind() == platform::Status::Kind::kNotFound) held = false;
    if (!held) looked = platform::Status::Ok();
    if (!looked.ok()) return Fail(kReadError, looked.message());
  }
  if (!held) {
    journal_file_.Close();
    journal_place_ = exclusive ? JournalPlace::kAbsent : JournalPlace::kUnknown;
    return kOk;
  }
  char start[kJournalStartBytes];
  size_t got = 0;
  looked = journal_file_.ReadAt(0, start, sizeof(start), &got);
  if (!looked.ok()) return Fail(kReadError, looked.message());
  *live = !IsSpentJournal(std::string_view(start, got));
  journal_place_ = exclusive && keep ? JournalPlace::kInHand : JournalPlace::kUnknown;
  return kOk;
}

// On the machine's own disk the journal's first bytes are then read through a
// mapping, without a call into the system.
platform::Status IndexFile::OpenJournal(platform::Directory::Make make) {
  platform::Status opened = directory_.OpenFile(journal_name_, make, &journal_file_);
  if (opened.ok() && journal_file_.is_open()) {
    opened = journal_file_.MapForReading(static_cast<long long>(kJournalStartBytes));
  }
  return opened;
}

platform::Status IndexFile::OpenJournalToRead() {
  if (access_ == Access::kStation && index_.writable() && map_.writable()) {
    platform::Status opened = OpenJournal(platform::Directory::Make::kExisting);
    if (opened.kind() != platform::Status::Kind::kDenied) return opened;
  }
  return OpenJournal(platform::Directory::Make::kReading);
}

int IndexFile::RecoverJournal() {
  bool live = false;
  int status = LookForJournal(&live);
  if (status != kOk) return status;
  if (!live) {
    journal_looked_ = lock_.held() != CommandLock::Held::kNone;
    if (index_.on_network()) journal_file_.Close();
    return kOk;
  }
  // The journal is settled under the exclusive lock, even in mode 0 (it may be a
  // live command's); a search that finds it keeps that lock to its end.
  CommandLock::Held before = lock_.held();
  if (before != CommandLock::Held::kExclusive) {
    status = Lock(CommandLock::Held::kExclusive);
    if (status == kOk) status = LookForJournal(&live);
  }
  if (status == kOk && live) {
    long long size = 0;
    platform::Status read = journal_file_.Size(&size);
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = 0;
    if (read.ok()) read = journal_file_.ReadAt(0, bytes.data(), bytes.size(), &got);
    if (!read.ok()) status = Fail(kReadError, read.message());
    if (status == kOk) status = SettleJournal(std::string_view(bytes).substr(0, got));
    // Settling may have removed the file or given it another name.
    journal_place_ = JournalPlace::kUnknown;
  }
  if (index_.on_network()) journal_file_.Close();
  if (before == CommandLock::Held::kNone) Unlock();
  return status;
}

namespace {

// The index and map file as they stand, for the check against a journal.
class StandingFiles : public JournalFiles {
 public:
  StandingFiles(platform::BlockFile& index, platform::BlockFile& map) : index_(index), map_(map) {}
  uint64_t Length(JournalFile file) const override {
    long long size = 0;
    return Of(file).Size(&size).ok() ? static_cast<uint64_t>(size) : 0;
  }
  bool Read(JournalFile file, uint64_t offset, size_t length, std::string* bytes) override {
    bytes->assign(length, '\0');
    size_t got = 0;
    if (!Of(file).ReadAt(static_cast<long long>(offset), bytes->data(), length, &got).ok()) {
      return false;
    }
    bytes->resize(got);
    return true;
  }

 private:
  platform::BlockFile& Of(JournalFile file) const {
    return file == JournalFile::kIndex ? index_ : map_;
  }
  platform::BlockFile& index_;
  platform::BlockFile& map_;
};

}  // namespace

// Under the lock, with the journal's bytes: keeps the change of a command that
// ended, rolls back one onto files in a state its command could have left, sets
// aside one that does not fit them or is damaged, removes one never written, and
// refuses one of a form this build does not know. A reader that writes nothing only
// says which it would be.
int IndexFile::SettleJournal(std::string_view bytes) {
  using Outcome = LeftJournal::Outcome;
  left_journal_ = LeftJournal{};
  left_journal_.journal = directory_.host_path() + "/" + journal_name_;
  bool reader = access_ == Access::kReadOnly;
  Journal journal;
  JournalForm form = DecodeJournal(bytes, &journal);
  if (form == JournalForm::kSpent) return kOk;  // its command ended after all
  if (form == JournalForm::kUnknown) {
    // A later build's to settle: nothing here reads, applies or removes it.
    return Fail(kReadError, "The journal " + left_journal_.journal + " is of the form " +
                                JournalStartText(bytes) +
                                ", which only a later version of the index kit knows; it is left "
                                "as it is");
  }
  if (form == JournalForm::kUnwritten) {
    // Made and never written: no command changed anything after it.
    if (reader || Writable() != kOk) return kOk;
    platform::Status removed = directory_.Remove(journal_name_);
    return removed.ok() ? kOk : WriteFailure(removed);
  }
  if (form == JournalForm::kNotWhole) {
    left_journal_.damaged = true;
    left_journal_.why =
        "its length or its checksum does not hold: it was cut short or changed after it was "
        "written";
  } else if (form == JournalForm::kEarlier) {
    left_journal_.why =
        "it was written by an earlier version of the index kit, which kept nothing to check the "
        "files against";
  } else {
    StandingFiles standing(index_, map_);
    left_journal_.why = JournalMismatch(journal, standing);
    left_journal_.summary = JournalSummary(journal);
    if (left_journal_.why.empty() && JournalCompleted(journal, standing)) {
      if (reader) {
        left_journal_.outcome = Outcome::kToKeep;
        return kOk;
      }
      return KeepJournalsChange();
    }
  }
  if (!left_journal_.why.empty()) {
    if (reader) {
      left_journal_.outcome = Outcome::kToSetAside;
      return kOk;
    }
    return SetJournalAside();
  }
  if (reader) {
    left_journal_.outcome = Outcome::kToRollBack;
    return kOk;
  }
  int status = Writable();
  if (status != kOk) {
    return Fail(kWriteError,
                "the journal " + left_journal_.journal +
                    ", left by a command that did not end, cannot be rolled back: " + fault_);
  }
  platform::Status moved = counter_.MoveOn(directory_, index_.on_network());
  if (!moved.ok()) return Fail(kWriteError, moved.message());
  status = RollBack(journal);
  if (status != kOk) return status;
  platform::Status removed = directory_.Remove(journal_name_);
  if (!removed.ok()) return WriteFailure(removed);
  left_journal_.outcome = Outcome::kRolledBack;
  return kOk;
}

// The files hold all the journal's command wrote: the command ended and only its
// spent mark was lost. The mark is written as the command would have, not waited
// for: lost again, it is found again, over the same files.
int IndexFile::KeepJournalsChange() {
  platform::Status done;
  if (Writable() != kOk) {
    left_journal_.outcome = LeftJournal::Outcome::kToKeep;
    return kOk;  // nothing to put right: the index stands as the command left it
  }
  if (!index_.on_network() && journal_file_.writable()) {
    done = journal_file_.WriteAt(0, kSpentJournalStart.data(), kSpentJournalStart.size());
  } else {
    done = directory_.Remove(journal_name_);
  }
  if (!done.ok()) return WriteFailure(done);
  left_journal_.outcome = LeftJournal::Outcome::kKept;
  return kOk;
}

int IndexFile::SetJournalAside() {
  constexpr int kMostNames = 100;
  const std::string& index = index_.host_path();
  std::string told = left_journal_.damaged
                         ? "The journal " + left_journal_.journal + " of " + index +
                               " is damaged (" + left_journal_.why + ")"
                         : "The journal " + left_journal_.journal + " was not written for " +
                               index + " as it stands (" + left_journal_.why + ")";
  if (Writable() != kOk) {
    // Nothing can be renamed here: the index is used as it stands all the same.
    left_journal_.outcome = LeftJournal::Outcome::kToSetAside;
    if (!stray_journal_told_) notice_ = told + "; the index is used as it stands";
    stray_journal_told_ = true;
    return kOk;
  }
  platform::Status done;
  std::string name;
  for (int n = 1;; ++n) {
    name = journal_name_ + ".set-aside" + (n == 1 ? "" : "-" + std::to_string(n));
    bool taken = false;
    done = directory_.Holds(name, &taken);
    if (!done.ok() || !taken) break;
    if (n == kMostNames) {
      return Fail(kWriteError, told + "; no free name to keep it by beside the index");
    }
  }
  if (done.ok()) done = directory_.Rename(journal_name_, name);
  if (done.ok() && flush_) done = directory_.Sync();
  if (!done.ok()) return WriteFailure(done);
  left_journal_.outcome = LeftJournal::Outcome::kSetAside;
  left_journal_.kept_as = directory_.host_path() + "/" + name;
  notice_ = told + "; it is kept as " + name + " and the index is used as it stands" +
            (left_journal_.damaged ? " (zeb-index check says whether it is whole)" : "");
  return kOk;
}

int IndexFile::RollBack(const Journal& journal) {
  platform::Status done;
  for (size_t i = 0; done.ok() && i < journal.blocks.size(); ++i) {
    const SavedBlock& block = journal.blocks[i];
    done = FileOf(block.file)
               .WriteAt(static_cast<long long>(block.offset), block.before.data(),
                        block.before.size());
  }
  if (done.ok()) done = index_.Truncate(static_cast<long long>(journal.before.index));
  if (done.ok()) done = map_.Truncate(static_cast<long long>(journal.before.map));
  if (done.ok() && flush_) done = index_.Sync();
  if (done.ok() && flush_) done = map_.Sync();
  return done.ok() ? kOk : WriteFailure(done);
}

// The bytes from..to as they are (zeros past held, the file's length), into the
// journal with what the command writes there (after, or null for bytes the command
// cuts off). Bytes the command adds past the end are saved as well: with them the
// journal tells a command that ended from one whose new bytes never reached the disk.
int IndexFile::SaveOriginals(JournalFile file, long long from, long long to, long long held,
                             const uint8_t* after) {
  if (from >= to) return kOk;
  originals_.assign(static_cast<size_t>(to - from), 0);
  if (from < held) {
    size_t wanted = static_cast<size_t>(std::min(to, held) - from);
    size_t got = 0;
    platform::Status read = FileOf(file).ReadAt(from, originals_.data(), wanted, &got);
    if (!read.ok()) return Fail(kReadError, read.message());
    if (got < wanted) return Fail(kReadError, "a file ended while it was read");
  }
  journal_.Save(file, static_cast<uint64_t>(from), originals_.data(),
                after == nullptr ? originals_.data() : after, originals_.size());
  return kOk;
}

int IndexFile::WriteChanges(const std::vector<Write>& writes, long long index_length,
                            long long map_length) {
  bool index_written = index_length >= 0;
  bool map_written = map_length >= 0;
  platform::Status done;
  for (size_t i = 0; done.ok() && i < writes.size(); ++i) {
    done = FileOf(writes[i].file).WriteAt(writes[i].offset, writes[i].bytes, writes[i].length);
    (writes[i].file == JournalFile::kIndex ? index_written : map_written) = true;
  }
  if (done.ok() && index_length >= 0) done = index_.Truncate(index_length);
  if (done.ok() && map_length >= 0) done = map_.Truncate(map_length);
  if (done.ok() && flush_ && index_written) done = index_.Sync();
  if (done.ok() && flush_ && map_written) done = map_.Sync();
  return done.ok() ? kOk : WriteFailure(done);
}

// The journal file kept open for writing, under the exclusive lock: the one the
// name leads to, or a new one (*made) where there is none. One that stands is not
// emptied: a new journal says how long it is, and its first bytes are the last
// written over a spent one.
platform::Status IndexFile::HoldJournal(bool* made) {
  *made = false;
  bool held = journal_place_ == JournalPlace::kInHand;
  bool in_hand = held;
  platform::Status looked;
  if (journal_place_ == JournalPlace::kUnknown) {
    platform::FileIdentity identity;
    looked = directory_.Identify(journal_name_, &held, &identity);
    in_hand =
        looked.ok() && held && journal_file_.is_open() && journal_file_.identity() == identity;
  }
  if (in_hand && journal_file_.writable()) return platform::Status::Ok();
  // Whatever else is open here is no longer the journal: nothing may mark it.
  journal_file_.Close();
  if (!looked.ok()) return looked;
  *made = !held;
  return OpenJournal(held ? platform::Directory::Make::kExisting : platform::Directory::Make::kNew);
}

platform::Status IndexFile::WriteJournal(const std::string& bytes) {
  if (index_.on_network()) {
    platform::BlockFile journal;
    platform::Status done =
        directory_.OpenFile(journal_name_, platform::Directory::Make::kEmpty, &journal);
    if (done.ok()) done = journal.WriteAt(0, bytes.data(), bytes.size());
    if (done.ok() && flush_) done = journal.Sync();
    if (done.ok() && flush_) done = directory_.Sync();
    return done;
  }
  bool made = false;
  platform::Status done = HoldJournal(&made);
  if (done.ok()) done = journal_file_.WriteAt(0, bytes.data(), bytes.size());
  if (done.ok() && flush_) done = journal_file_.Sync();
  if (done.ok() && flush_ && made) done = directory_.Sync();
  return done;
}

// Once the journal's command is over (done, put back, or never begun). On the
// machine's own disk the file stays, marked spent; one that a rebuild made as long
// as the whole index is cut back, not to keep that much disk for good.
platform::Status IndexFile::SpendJournal(size_t written) {
  constexpr size_t kMostKeptBytes = 1 << 20;
  if (index_.on_network()) return directory_.Remove(journal_name_);
  if (!journal_file_.is_open()) return platform::Status::Ok();  // none was made
  platform::Status done =
      journal_file_.WriteAt(0, kSpentJournalStart.data(), kSpentJournalStart.size());
  if (done.ok() && written > kMostKeptBytes) done = journal_file_.Truncate(kJournalStartBytes);
  return done;
}

int IndexFile::WriteThroughJournal(const std::vector<Write>& writes, long long index_length,
                                   long long map_length) {
  int status = Writable();
  bool took_lock = status == kOk && lock_.held() == CommandLock::Held::kNone;
  if (took_lock) status = Lock(CommandLock::Held::kExclusive);
  long long lengths[2] = {0, 0};  // index, map, before the command
  if (status == kOk) {
    platform::Status measured = index_.Size(&lengths[0]);
    if (measured.ok()) measured = map_.Size(&lengths[1]);
    if (!measured.ok()) status = Fail(kReadError, measured.message());
  }
  uint8_t map_start[kJournalHeaderBytes];
  size_t map_start_size = 0;
  if (status == kOk) {
    platform::Status read = map_.ReadAt(0, map_start, sizeof(map_start), &map_start_size);
    if (!read.ok()) status = Fail(kReadError, read.message());
  }
  journal_.Start(static_cast<uint64_t>(lengths[0]), static_cast<uint64_t>(lengths[1]),
                 std::string_view(reinterpret_cast<const char*>(map_start), map_start_size));
  long long after[2] = {index_length >= 0 ? index_length : lengths[0],
                        map_length >= 0 ? map_length : lengths[1]};
  for (size_t i = 0; status == kOk && i < writes.size(); ++i) {
    int which = writes[i].file == JournalFile::kIndex ? 0 : 1;
    long long end = writes[i].offset + static_cast<long long>(writes[i].length);
    if ((which == 0 ? index_length : map_length) < 0) after[which] = std::max(after[which], end);
    status = SaveOriginals(writes[i].file, writes[i].offset, end, lengths[which], writes[i].bytes);
  }
  if (status == kOk && index_length >= 0) {
    status = SaveOriginals(JournalFile::kIndex, index_length, lengths[0], lengths[0], nullptr);
  }
  if (status == kOk && map_length >= 0) {
    status = SaveOriginals(JournalFile::kMap, map_length, lengths[1], lengths[1], nullptr);
  }
  if (status != kOk) {
    if (took_lock) Unlock();
    return status;
  }
  const std::string& journal_bytes =
      journal_.Finish(static_cast<uint64_t>(after[0]), static_cast<uint64_t>(after[1]));

  platform::Status done = counter_.MoveOn(directory_, index_.on_network());
  if (!done.ok()) {
    status = Fail(kWriteError, done.message());
    if (took_lock) Unlock();
    return status;
  }
  done = WriteJournal(journal_bytes);
  if (!done.ok()) {
    status = WriteFailure(done);  // nothing changed yet: the journal goes unused
    SpendJournal(journal_bytes.size());
  } else {
    status = WriteChanges(writes, index_length, map_length);
    if (status != kOk) {
      // Put back what was written; when even that fails, the journal stays for the
      // next command to try again.
      Journal written;
      DecodeJournal(journal_bytes, &written);
      std::string fault = fault_;
      if (RollBack(written) == kOk) SpendJournal(journal_bytes.size());
      fault_ = std::move(fault);
    } else {
      done = SpendJournal(journal_bytes.size());
      if (!done.ok()) status = WriteFailure(done);
    }
  }
  if (took_lock) Unlock();
  return status;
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
  platform::Status read = index_.ReadAt(NodeOffset(number), bytes, kNodeSize, &got);
  ++node_reads;
  if (!read.ok()) return Fail(kReadError, read.message());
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
    if (!sound.ok()) status = Fail(kReadError, sound.message());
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
  platform::Status read = map_.ReadAt(FreedRecordOffset(position), bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read.message());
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
  platform::Status measured = map_.Size(&map_size);
  if (!measured.ok()) return Fail(kReadError, measured.message());
  long long held = map_size < kMapHeaderSize ? 0 : (map_size - kMapHeaderSize) / 4;
  if (held < header_.freed_count) {
    return Fail(kReadError, "the map file holds " + std::to_string(held) + " of its " +
                                std::to_string(header_.freed_count) + " freed record numbers");
  }
  records->assign(header_.freed_count, 0);
  std::vector<uint8_t> bytes(4ULL * header_.freed_count);
  size_t got = 0;
  platform::Status read = map_.ReadAt(FreedRecordOffset(0), bytes.data(), bytes.size(), &got);
  if (!read.ok()) return Fail(kReadError, read.message());
  if (got < bytes.size()) return Fail(kReadError, "the map file ends among its freed records");
  for (uint32_t i = 0; i < header_.freed_count; ++i)
    (*records)[i] = base::GetLittle32(&bytes[4 * i]);
  return kOk;
}

int IndexFile::Sizes(long long* index_size, long long* map_size) {
  platform::Status measured = index_.Size(index_size);
  if (measured.ok()) measured = map_.Size(map_size);
  return measured.ok() ? kOk : Fail(kReadError, measured.message());
}

int IndexFile::ReadHeaderBytes(uint8_t* bytes, size_t* got) {
  platform::Status read = map_.ReadAt(0, bytes, kMapHeaderSize, got);
  return read.ok() ? kOk : Fail(kReadError, read.message());
}

int IndexFile::ReadWholeFiles(std::string* index_bytes, std::string* map_bytes) {
  for (JournalFile which : {JournalFile::kIndex, JournalFile::kMap}) {
    std::string* bytes = which == JournalFile::kIndex ? index_bytes : map_bytes;
    long long size = 0;
    platform::Status read = FileOf(which).Size(&size);
    size_t got = 0;
    bytes->assign(static_cast<size_t>(size), '\0');
    if (read.ok()) read = FileOf(which).ReadAt(0, bytes->data(), bytes->size(), &got);
    if (!read.ok()) return Fail(kReadError, read.message());
    bytes->resize(got);
  }
  return kOk;
}

int IndexFile::Rewrite(const std::string& index_bytes, const std::string& map_bytes) {
  std::vector<Write> writes = {
      {JournalFile::kIndex, 0, reinterpret_cast<const uint8_t*>(index_bytes.data()),
       index_bytes.size()},
      {JournalFile::kMap, 0, reinterpret_cast<const uint8_t*>(map_bytes.data()), map_bytes.size()},
  };
  return WriteThroughJournal(writes, static_cast<long long>(index_bytes.size()),
                             static_cast<long long>(map_bytes.size()));
}

}  // namespace data::indexkit

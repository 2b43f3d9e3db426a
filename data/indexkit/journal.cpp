#include "data/indexkit/journal.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/byte_order.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kStart = "ZEBJNL03";
constexpr std::string_view kFormerStart = "ZEBJNL02";
constexpr std::string_view kEarlierStart = "ZEBJNL01";
constexpr size_t kLengthAt = 8;  // of the current form; the former has none
constexpr size_t kFieldsAt = 16;
// Offsets past the start of the fields, which both forms share.
constexpr size_t kCountAt = 32 + kJournalHeaderBytes;
// 32 bytes of lengths, 128 of map header and 4 of count make 164. In the current form the blocks
// therefore start at byte 180, and a journal without blocks is 188 bytes long with its checksum.
constexpr size_t kFieldsSize = kCountAt + 4;
// One byte for the file, eight for the offset, four for the length; Save writes this layout and
// DecodeFields reads it, so they change together.
constexpr size_t kBlockPrefix = 13;
constexpr size_t kChecksumSize = 8;
constexpr size_t kMostBlocksNamed = 20;

constexpr uint64_t kK1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kK3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kK4 = 0x85EBCA77C2B2AE63ULL;

// by must lie between 1 and 63: shifting a 64-bit value by 64 is undefined.
uint64_t Rotl(uint64_t value, int by) {
  return (value << by) | (value >> (64 - by));
}

uint64_t Mix(uint64_t lane, uint64_t word) {
  return Rotl(lane + word * kK2, 31) * kK1;
}

// Assembled byte by byte, so the result does not depend on the host's byte order and at needs no
// alignment.
uint64_t Word(const char* at) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<uint8_t>(at[i]);
  return word;
}

uint64_t FormerChecksum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char byte : bytes) {
    // Where char is signed, a byte such as 0x80 would widen to 0xFFFFFFFFFFFFFF80 without the cast
    // and change the upper bits of the hash too.
    hash ^= static_cast<uint8_t>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void AppendLittle64(std::string* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes->push_back(static_cast<char>(value >> (8 * i)));
}

void PutLittle64(std::string* bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i)
    (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

uint64_t Little64(std::string_view bytes, size_t at) {
  return static_cast<uint64_t>(base::GetLittle32(bytes, at)) |
         (static_cast<uint64_t>(base::GetLittle32(bytes, at + 4)) << 32);
}

// least is the size of the fixed part before the checksum. Refusing shorter input first keeps end
// from wrapping below zero and lets the callers read the fixed fields without further size checks.
bool ChecksumHolds(std::string_view bytes, size_t least, uint64_t (*checksum)(std::string_view)) {
  if (bytes.size() < least + kChecksumSize) return false;
  size_t end = bytes.size() - kChecksumSize;
  return checksum(bytes.substr(0, end)) == Little64(bytes, end);
}

// The fields both forms share, up to the checksum, into *journal.
JournalForm DecodeFields(std::string_view fields, Journal* journal) {
  // Filled apart from *journal, so a journal that proves not whole halfway through leaves the
  // caller's object untouched. The views in it live only as long as the bytes passed in.
  Journal read;
  read.before = {Little64(fields, 0), Little64(fields, 8)};
  read.after = {Little64(fields, 16), Little64(fields, 24)};
  read.map_start = fields.substr(32, kJournalHeaderBytes);
  uint32_t count = base::GetLittle32(fields, kCountAt);
  size_t end = fields.size();
  size_t at = kFieldsSize;
  for (uint32_t i = 0; i < count; ++i) {
    // A count larger than the blocks present ends here, when the bytes run out; nothing is
    // reserved from the count beforehand.
    if (end - at < kBlockPrefix) return JournalForm::kNotWhole;
    uint8_t file = static_cast<uint8_t>(fields[at]);
    uint64_t length = base::GetLittle32(fields, at + 9);
    // Halving what is left, rather than doubling length, cannot overflow. With 100 bytes left, 87
    // follow the prefix, so a length up to 43 fits and 44 is refused.
    if ((file != 1 && file != 2) || (end - at - kBlockPrefix) / 2 < length) {
      return JournalForm::kNotWhole;
    }
    size_t n = static_cast<size_t>(length);
    read.blocks.push_back({static_cast<JournalFile>(file), Little64(fields, at + 1),
                           fields.substr(at + kBlockPrefix, n),
                           fields.substr(at + kBlockPrefix + n, n)});
    at += kBlockPrefix + 2 * n;
  }
  // Bytes left over after the last counted block also make the journal not whole.
  if (at != end) return JournalForm::kNotWhole;
  *journal = std::move(read);
  return JournalForm::kWhole;
}

const char* FileName(JournalFile file) {
  return file == JournalFile::kIndex ? "the index file" : "the map file";
}

// Where a saved block lies, as the administrator counts: nodes of the index file,
// bytes of the map file.
std::string BlockPlace(const SavedBlock& block, uint64_t length) {
  if (block.file == JournalFile::kIndex && block.offset % kNodeSize == 0 && length > 0 &&
      length % kNodeSize == 0) {
    uint64_t first = block.offset / kNodeSize + 1;
    uint64_t last = first + length / kNodeSize - 1;
    return first == last ? "node " + std::to_string(first)
                         : "nodes " + std::to_string(first) + " to " + std::to_string(last);
  }
  return "bytes " + std::to_string(block.offset) + " to " +
         std::to_string(block.offset + length - 1);
}

}  // namespace

// Whatever the stripes leave over goes in as words, then as single bytes: 45 bytes are one stripe,
// one word and five bytes. Changing a step or constant makes journals already on a disk fail their
// check.
uint64_t JournalChecksum(std::string_view bytes) {
  const char* at = bytes.data();
  size_t n = bytes.size();
  size_t stripes = n / 32;
  uint64_t hash = kK3;
  if (stripes > 0) {
    uint64_t lanes[4] = {kK1 + kK2, kK2, 0, 0 - kK1};
    for (size_t s = 0; s < stripes; ++s, at += 32) {
      lanes[0] = Mix(lanes[0], Word(at));
      lanes[1] = Mix(lanes[1], Word(at + 8));
      lanes[2] = Mix(lanes[2], Word(at + 16));
      lanes[3] = Mix(lanes[3], Word(at + 24));
    }
    hash = Rotl(lanes[0], 1) + Rotl(lanes[1], 7) + Rotl(lanes[2], 12) + Rotl(lanes[3], 18);
    for (uint64_t lane : lanes) hash = (hash ^ Mix(0, lane)) * kK1 + kK4;
  }
  hash += n;
  const char* end = bytes.data() + n;
  for (; end - at >= 8; at += 8) hash = Rotl(hash ^ Mix(0, Word(at)), 27) * kK1 + kK4;
  for (; at < end; ++at) hash = Rotl(hash ^ (static_cast<uint8_t>(*at) * kK3), 11) * kK1;
  hash ^= hash >> 33;
  hash *= kK2;
  hash ^= hash >> 29;
  hash *= kK3;
  hash ^= hash >> 32;
  return hash;
}

// Drops whatever the writer held before, so one writer can serve many commands.
void JournalWriter::Start(uint64_t index_length, uint64_t map_length, std::string_view map_start) {
  bytes_.assign(kStart);
  AppendLittle64(&bytes_, 0);  // the journal's length, set by Finish
  AppendLittle64(&bytes_, index_length);
  AppendLittle64(&bytes_, map_length);
  AppendLittle64(&bytes_, 0);  // the lengths after, set by Finish
  AppendLittle64(&bytes_, 0);
  std::string start(map_start.substr(0, kJournalHeaderBytes));
  // A map file shorter than the header is padded with zeros, which keeps the count and the blocks
  // at their fixed offsets.
  start.resize(kJournalHeaderBytes, '\0');
  bytes_.append(start);
  bytes_.append(base::Little32(0));
  blocks_ = 0;
}

// before and after must each point to length bytes, and length must fit the 32-bit field. The
// bytes are copied, so the buffers may change afterwards.
void JournalWriter::Save(JournalFile file, uint64_t offset, const uint8_t* before,
                         const uint8_t* after, size_t length) {
  bytes_.push_back(static_cast<char>(file));
  AppendLittle64(&bytes_, offset);
  bytes_.append(base::Little32(static_cast<uint32_t>(length)));
  bytes_.append(reinterpret_cast<const char*>(before), length);
  bytes_.append(reinterpret_cast<const char*>(after), length);
  ++blocks_;
}

const std::string& JournalWriter::Finish(uint64_t index_length_after, uint64_t map_length_after) {
  // The checksum is not appended yet, hence the added 8. One saved block of 512 bytes gives 180 +
  // 13 + 1024 + 8 = 1225.
  PutLittle64(&bytes_, kLengthAt, bytes_.size() + kChecksumSize);
  PutLittle64(&bytes_, kFieldsAt + 16, index_length_after);
  PutLittle64(&bytes_, kFieldsAt + 24, map_length_after);
  base::PutLittle32(reinterpret_cast<uint8_t*>(bytes_.data()) + kFieldsAt + kCountAt, blocks_);
  // Must come last, since the checksum covers the fields just set. Call Finish once per Start: a
  // second call would take the first checksum for part of the content.
  AppendLittle64(&bytes_, JournalChecksum(bytes_));
  return bytes_;
}

JournalForm DecodeJournal(std::string_view bytes, Journal* journal) {
  if (IsSpentJournal(bytes)) return JournalForm::kSpent;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) {
    return JournalForm::kUnwritten;
  }
  constexpr std::string_view kFamily = "ZEBJNL";
  bool known = false;
  for (std::string_view start : {kSpentJournalStart, kEarlierStart, kFormerStart, kStart}) {
    known = known || bytes.substr(0, start.size()) == start;
  }
  if (!known && bytes.size() >= kJournalStartBytes && bytes.substr(0, kFamily.size()) == kFamily &&
      std::isdigit(static_cast<unsigned char>(bytes[6])) &&
      std::isdigit(static_cast<unsigned char>(bytes[7]))) {
    return JournalForm::kUnknown;
  }
  if (bytes.substr(0, kEarlierStart.size()) == kEarlierStart &&
      ChecksumHolds(bytes, 28, FormerChecksum)) {
    return JournalForm::kEarlier;
  }
  if (bytes.substr(0, kFormerStart.size()) == kFormerStart) {
    if (!ChecksumHolds(bytes, 8 + kFieldsSize, FormerChecksum)) return JournalForm::kNotWhole;
    return DecodeFields(bytes.substr(8, bytes.size() - 8 - kChecksumSize), journal);
  }
  if (bytes.substr(0, kStart.size()) != kStart || bytes.size() < kFieldsAt) {
    return JournalForm::kNotWhole;
  }
  uint64_t length = Little64(bytes, kLengthAt);
  if (length < kFieldsAt + kFieldsSize + kChecksumSize || length > bytes.size()) {
    return JournalForm::kNotWhole;
  }
  bytes = bytes.substr(0, static_cast<size_t>(length));
  if (!ChecksumHolds(bytes, kFieldsAt + kFieldsSize, JournalChecksum)) {
    return JournalForm::kNotWhole;
  }
  return DecodeFields(bytes.substr(kFieldsAt, bytes.size() - kFieldsAt - kChecksumSize), journal);
}

std::string JournalMismatch(const Journal& journal, JournalFiles& files) {
  for (JournalFile file : {JournalFile::kIndex, JournalFile::kMap}) {
    bool index = file == JournalFile::kIndex;
    uint64_t before = index ? journal.before.index : journal.before.map;
    uint64_t after = index ? journal.after.index : journal.after.map;
    uint64_t now = files.Length(file);
    if (now < std::min(before, after) || now > std::max(before, after)) {
      return std::string(FileName(file)) + " is " + std::to_string(now) +
             " bytes long, but the command found it " + std::to_string(before) +
             " bytes long and was to leave it " + std::to_string(after);
    }
  }
  std::string now;
  // The header as the command found it, and as it may have left it.
  std::string left(journal.map_start);
  for (const SavedBlock& block : journal.blocks) {
    if (block.file != JournalFile::kMap || block.offset >= kJournalHeaderBytes) continue;
    size_t from = static_cast<size_t>(block.offset);
    size_t count = std::min(block.after.size(), kJournalHeaderBytes - from);
    left.replace(from, count, block.after.substr(0, count));
  }
  if (!files.Read(JournalFile::kMap, 0, kJournalHeaderBytes, &now)) {
    return "the map file's header cannot be read";
  }
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] != journal.map_start[i] && now[i] != left[i]) {
      return "the map file's header is neither as the command found it nor as it was to leave it";
    }
  }
  for (const SavedBlock& block : journal.blocks) {
    if (!files.Read(block.file, block.offset, block.before.size(), &now)) {
      return BlockPlace(block, block.before.size()) + " of " + FileName(block.file) +
             " cannot be read";
    }
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != block.before[i] && now[i] != block.after[i]) {
        return BlockPlace(block, block.before.size()) + " of " + FileName(block.file) +
               " holds bytes the command neither found there nor wrote";
      }
    }
  }
  return "";
}

bool JournalCompleted(const Journal& journal, JournalFiles& files) {
  if (files.Length(JournalFile::kIndex) != journal.after.index ||
      files.Length(JournalFile::kMap) != journal.after.map) {
    return false;
  }
  // Bytes a file grew by that no saved block holds (a journal of a build that saved
  // only what the files held before) cannot be told from bytes that never reached
  // the disk.
  for (JournalFile file : {JournalFile::kIndex, JournalFile::kMap}) {
    bool index = file == JournalFile::kIndex;
    uint64_t covered = index ? journal.before.index : journal.before.map;
    uint64_t end = index ? journal.after.index : journal.after.map;
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const SavedBlock& block : journal.blocks) {
      if (block.file == file) runs.push_back({block.offset, block.offset + block.after.size()});
    }
    std::sort(runs.begin(), runs.end());
    for (const auto& [from, to] : runs) {
      if (from > covered) break;
      covered = std::max(covered, to);
    }
    if (covered < end) return false;
  }
  std::string now;
  for (const SavedBlock& block : journal.blocks) {
    if (!files.Read(block.file, block.offset, block.after.size(), &now)) return false;
    if (now != block.after.substr(0, now.size())) return false;
  }
  return true;
}

std::string JournalStartText(std::string_view bytes) {
  std::string text;
  for (char c : bytes.substr(0, kJournalStartBytes)) {
    text.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
  }
  return text;
}

std::string JournalSummary(const Journal& journal) {
  std::string text;
  for (JournalFile file : {JournalFile::kIndex, JournalFile::kMap}) {
    // What lies past the length before is cut off, not put back.
    uint64_t held = file == JournalFile::kIndex ? journal.before.index : journal.before.map;
    std::vector<std::string> places;
    for (const SavedBlock& block : journal.blocks) {
      if (block.file != file || block.offset >= held) continue;
      places.push_back(
          BlockPlace(block, std::min<uint64_t>(block.before.size(), held - block.offset)));
    }
    if (places.empty()) continue;
    std::string list;
    for (size_t i = 0; i < places.size() && i < kMostBlocksNamed; ++i) {
      list += (i == 0 ? "" : ", ") + places[i];
    }
    if (places.size() > kMostBlocksNamed) {
      list += " and " + std::to_string(places.size() - kMostBlocksNamed) + " more";
    }
    text += (text.empty() ? "put back " : "; put back ") + list + " of " + FileName(file);
  }
  text += (text.empty() ? "" : "; ") + std::string("make the index file ") +
          std::to_string(journal.before.index) + " bytes long and the map file " +
          std::to_string(journal.before.map);
  return text;
}

void RollbackJournal::Attach(platform::Directory* directory, std::string name,
                             platform::BlockFile* index, platform::BlockFile* map,
                             std::string write_refusal, bool reader, bool flush) {
  Close();
  directory_ = directory;
  name_ = std::move(name);
  index_ = index;
  map_ = map;
  write_refusal_ = std::move(write_refusal);
  reader_ = reader;
  flush_ = flush;
  stray_told_ = false;
  left_ = LeftJournal{};
  notice_.clear();
}

void RollbackJournal::Close() {
  file_.Close();
  place_ = Place::kUnknown;
}

int RollbackJournal::Fail(int status, std::string fault) {
  fault_ = KitFound(status, std::move(fault));
  return status;
}

int RollbackJournal::Fail(int status, const platform::Status& cause) {
  fault_ = cause;
  return status;
}

int RollbackJournal::WriteFailure(const platform::Status& result) {
  return Fail(WriteStatusFor(result), result);
}

int RollbackJournal::Writable() {
  return write_refusal_.empty()
             ? kOk
             : Fail(kWriteError,
                    platform::Status::OfKind(platform::Status::Kind::kDenied, write_refusal_));
}

// The journal's first bytes say whether a command of it may be live; a spent one
// is no journal. On the machine's own disk the file stays open between commands and
// its first bytes are read through it (a mapping) for as long as the name still
// leads to it: another station may have settled it since, or one of another machine
// removed it and made it anew.
int RollbackJournal::Look(bool exclusive, bool* live) {
  *live = false;
  place_ = Place::kUnknown;
  bool keep = !index_->on_network();
  bool held = false;
  platform::FileIdentity identity;
  platform::Status looked = directory_->Identify(name_, &held, &identity);
  if (!looked.ok()) return Fail(kReadError, looked);
  if (held && (!keep || !file_.is_open() || !(file_.identity() == identity))) {
    file_.Close();
    looked = OpenToRead();
    // Gone since: only a tool that takes no lock removes it so.
    if (looked.kind() == platform::Status::Kind::kNotFound) held = false;
    if (!held) looked = platform::Status::Ok();
    if (!looked.ok()) return Fail(kReadError, looked);
  }
  if (!held) {
    file_.Close();
    place_ = exclusive ? Place::kAbsent : Place::kUnknown;
    return kOk;
  }
  char start[kJournalStartBytes];
  size_t got = 0;
  looked = file_.ReadAt(0, start, sizeof(start), &got);
  if (!looked.ok()) return Fail(kReadError, looked);
  *live = !IsSpentJournal(std::string_view(start, got));
  place_ = exclusive && keep ? Place::kInHand : Place::kUnknown;
  return kOk;
}

void RollbackJournal::PutDown() {
  if (index_->on_network()) file_.Close();
}

// On the machine's own disk the journal's first bytes are then read through a
// mapping, without a call into the system.
platform::Status RollbackJournal::OpenFile(platform::Directory::Make make) {
  platform::Status opened = directory_->OpenFile(name_, make, &file_);
  if (opened.ok() && file_.is_open()) {
    opened = file_.MapForReading(static_cast<long long>(kJournalStartBytes));
  }
  return opened;
}

platform::Status RollbackJournal::OpenToRead() {
  if (write_refusal_.empty()) {
    platform::Status opened = OpenFile(platform::Directory::Make::kExisting);
    if (opened.kind() != platform::Status::Kind::kDenied) return opened;
  }
  return OpenFile(platform::Directory::Make::kReading);
}

int RollbackJournal::Settle() {
  long long size = 0;
  platform::Status read = file_.Size(&size);
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (read.ok()) read = file_.ReadAt(0, bytes.data(), bytes.size(), &got);
  int status =
      read.ok() ? SettleBytes(std::string_view(bytes).substr(0, got)) : Fail(kReadError, read);
  // Settling may have removed the file or given it another name.
  place_ = Place::kUnknown;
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

int RollbackJournal::SettleBytes(std::string_view bytes) {
  using Outcome = LeftJournal::Outcome;
  left_ = LeftJournal{};
  left_.journal = directory_->host_path() + "/" + name_;
  Journal journal;
  JournalForm form = DecodeJournal(bytes, &journal);
  if (form == JournalForm::kSpent) return kOk;  // its command ended after all
  if (form == JournalForm::kUnknown) {
    // A later build's to settle: nothing here reads, applies or removes it.
    return Fail(kReadError,
                platform::Status::Error("The journal " + left_.journal + " is of the form " +
                                        JournalStartText(bytes) +
                                        ", which only a later version of the index kit knows; it "
                                        "is left as it is"));
  }
  if (form == JournalForm::kUnwritten) {
    // Made and never written: no command changed anything after it.
    if (reader_ || Writable() != kOk) return kOk;
    platform::Status removed = directory_->Remove(name_);
    return removed.ok() ? kOk : WriteFailure(removed);
  }
  if (form == JournalForm::kNotWhole) {
    left_.damaged = true;
    left_.why =
        "its length or its checksum does not hold: it was cut short or changed after it was "
        "written";
  } else if (form == JournalForm::kEarlier) {
    left_.why =
        "it was written by an earlier version of the index kit, which kept nothing to check the "
        "files against";
  } else {
    StandingFiles standing(*index_, *map_);
    left_.why = JournalMismatch(journal, standing);
    left_.summary = JournalSummary(journal);
    if (left_.why.empty() && JournalCompleted(journal, standing)) {
      if (reader_) {
        left_.outcome = Outcome::kToKeep;
        return kOk;
      }
      return KeepChange();
    }
  }
  if (!left_.why.empty()) {
    if (reader_) {
      left_.outcome = Outcome::kToSetAside;
      return kOk;
    }
    return SetAside();
  }
  if (reader_) {
    left_.outcome = Outcome::kToRollBack;
    return kOk;
  }
  int status = Writable();
  if (status != kOk) {
    return Fail(kWriteError,
                platform::Status::OfKind(
                    fault_.kind(), "the journal " + left_.journal +
                                       ", left by a command that did not end, cannot be rolled "
                                       "back: " +
                                       fault_.message()));
  }
  status = RollBack(journal);
  if (status != kOk) return status;
  platform::Status removed = directory_->Remove(name_);
  if (!removed.ok()) return WriteFailure(removed);
  left_.outcome = Outcome::kRolledBack;
  return kOk;
}

// The files hold all the journal's command wrote: the command ended and only its
// spent mark was lost. The mark is written as the command would have, not waited
// for: lost again, it is found again, over the same files.
int RollbackJournal::KeepChange() {
  platform::Status done;
  if (Writable() != kOk) {
    left_.outcome = LeftJournal::Outcome::kToKeep;
    return kOk;  // nothing to put right: the index stands as the command left it
  }
  if (!index_->on_network() && file_.writable()) {
    done = file_.WriteAt(0, kSpentJournalStart.data(), kSpentJournalStart.size());
  } else {
    done = directory_->Remove(name_);
  }
  if (!done.ok()) return WriteFailure(done);
  left_.outcome = LeftJournal::Outcome::kKept;
  return kOk;
}

platform::Status SetAsideBesideIndex(const platform::Directory& directory, const std::string& name,
                                     bool flush, std::string* kept_as, bool* no_name) {
  constexpr int kMostNames = 100;
  *no_name = false;
  for (int n = 1;; ++n) {
    *kept_as = name + ".set-aside" + (n == 1 ? "" : "-" + std::to_string(n));
    bool taken = false;
    platform::Status looked = directory.Holds(*kept_as, &taken);
    if (!looked.ok()) return looked;
    if (!taken) break;
    if (n == kMostNames) {
      *no_name = true;
      return platform::Status::Error("no free name beside the index");
    }
  }
  platform::Status done = directory.Rename(name, *kept_as);
  if (done.ok() && flush) done = directory.Sync();
  return done;
}

int RollbackJournal::SetAside() {
  const std::string& index = index_->host_path();
  std::string told = left_.damaged ? "The journal " + left_.journal + " of " + index +
                                         " is damaged (" + left_.why + ")"
                                   : "The journal " + left_.journal + " was not written for " +
                                         index + " as it stands (" + left_.why + ")";
  if (Writable() != kOk) {
    // Nothing can be renamed here: the index is used as it stands all the same.
    left_.outcome = LeftJournal::Outcome::kToSetAside;
    if (!stray_told_) notice_ = told + "; the index is used as it stands";
    stray_told_ = true;
    return kOk;
  }
  std::string name;
  bool no_name = false;
  platform::Status done = SetAsideBesideIndex(*directory_, name_, flush_, &name, &no_name);
  if (no_name) return Fail(kWriteError, told + "; no free name to keep it by beside the index");
  if (!done.ok()) return WriteFailure(done);
  left_.outcome = LeftJournal::Outcome::kSetAside;
  left_.kept_as = directory_->host_path() + "/" + name;
  notice_ = told + "; it is kept as " + name + " and the index is used as it stands" +
            (left_.damaged ? " (zeb-index check says whether it is whole)" : "");
  return kOk;
}

int RollbackJournal::RollBack(const Journal& journal) {
  platform::Status done;
  for (size_t i = 0; done.ok() && i < journal.blocks.size(); ++i) {
    const SavedBlock& block = journal.blocks[i];
    done = FileOf(block.file)
               .WriteAt(static_cast<long long>(block.offset), block.before.data(),
                        block.before.size());
  }
  if (done.ok()) done = index_->Truncate(static_cast<long long>(journal.before.index));
  if (done.ok()) done = map_->Truncate(static_cast<long long>(journal.before.map));
  if (done.ok() && flush_) done = index_->Sync();
  if (done.ok() && flush_) done = map_->Sync();
  return done.ok() ? kOk : WriteFailure(done);
}

// The bytes from..to as they are (zeros past held, the file's length), into the
// journal with what the command writes there (after, or null for bytes the command
// cuts off). Bytes the command adds past the end are saved as well: with them the
// journal tells a command that ended from one whose new bytes never reached the disk.
int RollbackJournal::SaveOriginals(JournalFile file, long long from, long long to, long long held,
                                   const uint8_t* after) {
  if (from >= to) return kOk;
  originals_.assign(static_cast<size_t>(to - from), 0);
  if (from < held) {
    size_t wanted = static_cast<size_t>(std::min(to, held) - from);
    size_t got = 0;
    platform::Status read = FileOf(file).ReadAt(from, originals_.data(), wanted, &got);
    if (!read.ok()) return Fail(kReadError, read);
    if (got < wanted) return Fail(kReadError, "a file ended while it was read");
  }
  writer_.Save(file, static_cast<uint64_t>(from), originals_.data(),
               after == nullptr ? originals_.data() : after, originals_.size());
  return kOk;
}

int RollbackJournal::WriteChanges(const std::vector<BlockWrite>& writes, long long index_length,
                                  long long map_length) {
  bool index_written = index_length >= 0;
  bool map_written = map_length >= 0;
  platform::Status done;
  for (size_t i = 0; done.ok() && i < writes.size(); ++i) {
    done = FileOf(writes[i].file).WriteAt(writes[i].offset, writes[i].bytes, writes[i].length);
    (writes[i].file == JournalFile::kIndex ? index_written : map_written) = true;
  }
  if (done.ok() && index_length >= 0) done = index_->Truncate(index_length);
  if (done.ok() && map_length >= 0) done = map_->Truncate(map_length);
  if (done.ok() && flush_ && index_written) done = index_->Sync();
  if (done.ok() && flush_ && map_written) done = map_->Sync();
  return done.ok() ? kOk : WriteFailure(done);
}

// The journal file kept open for writing, under the exclusive lock: the one the
// name leads to, or a new one (*made) where there is none. One that stands is not
// emptied: a new journal says how long it is, and its first bytes are the last
// written over a spent one.
platform::Status RollbackJournal::Hold(bool* made) {
  *made = false;
  bool held = place_ == Place::kInHand;
  bool in_hand = held;
  platform::Status looked;
  if (place_ == Place::kUnknown) {
    platform::FileIdentity identity;
    looked = directory_->Identify(name_, &held, &identity);
    in_hand = looked.ok() && held && file_.is_open() && file_.identity() == identity;
  }
  if (in_hand && file_.writable()) return platform::Status::Ok();
  // Whatever else is open here is no longer the journal: nothing may mark it.
  file_.Close();
  if (!looked.ok()) return looked;
  *made = !held;
  return OpenFile(held ? platform::Directory::Make::kExisting : platform::Directory::Make::kNew);
}

platform::Status RollbackJournal::WriteBytes(const std::string& bytes) {
  if (index_->on_network()) {
    platform::BlockFile journal;
    platform::Status done =
        directory_->OpenFile(name_, platform::Directory::Make::kEmpty, &journal);
    if (done.ok()) done = journal.WriteAt(0, bytes.data(), bytes.size());
    if (done.ok() && flush_) done = journal.Sync();
    if (done.ok() && flush_) done = directory_->Sync();
    return done;
  }
  bool made = false;
  platform::Status done = Hold(&made);
  if (done.ok()) done = file_.WriteAt(0, bytes.data(), bytes.size());
  if (done.ok() && flush_) done = file_.Sync();
  if (done.ok() && flush_ && made) done = directory_->Sync();
  return done;
}

// Once the journal's command is over (done, put back, or never begun). On the
// machine's own disk the file stays, marked spent; one that a rebuild made as long
// as the whole index is cut back, not to keep that much disk for good.
platform::Status RollbackJournal::Spend(size_t written) {
  constexpr size_t kMostKeptBytes = 1 << 20;
  if (index_->on_network()) return directory_->Remove(name_);
  if (!file_.is_open()) return platform::Status::Ok();  // none was made
  platform::Status done = file_.WriteAt(0, kSpentJournalStart.data(), kSpentJournalStart.size());
  if (done.ok() && written > kMostKeptBytes) done = file_.Truncate(kJournalStartBytes);
  return done;
}

int RollbackJournal::Write(const std::vector<BlockWrite>& writes, long long index_length,
                           long long map_length) {
  long long lengths[2] = {0, 0};  // index, map, before the command
  platform::Status measured = index_->Size(&lengths[0]);
  if (measured.ok()) measured = map_->Size(&lengths[1]);
  if (!measured.ok()) return Fail(kReadError, measured);
  uint8_t map_start[kJournalHeaderBytes];
  size_t map_start_size = 0;
  platform::Status read = map_->ReadAt(0, map_start, sizeof(map_start), &map_start_size);
  if (!read.ok()) return Fail(kReadError, read);
  writer_.Start(static_cast<uint64_t>(lengths[0]), static_cast<uint64_t>(lengths[1]),
                std::string_view(reinterpret_cast<const char*>(map_start), map_start_size));
  long long after[2] = {index_length >= 0 ? index_length : lengths[0],
                        map_length >= 0 ? map_length : lengths[1]};
  int status = kOk;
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
  if (status != kOk) return status;
  const std::string& journal_bytes =
      writer_.Finish(static_cast<uint64_t>(after[0]), static_cast<uint64_t>(after[1]));

  platform::Status done = WriteBytes(journal_bytes);
  if (!done.ok()) {
    status = WriteFailure(done);  // nothing changed yet: the journal goes unused
    Spend(journal_bytes.size());
    return status;
  }
  status = WriteChanges(writes, index_length, map_length);
  if (status != kOk) {
    // Put back what was written; when even that fails, the journal stays for the
    // next command to try again.
    Journal written;
    DecodeJournal(journal_bytes, &written);
    platform::Status fault = fault_;
    if (RollBack(written) == kOk) Spend(journal_bytes.size());
    fault_ = std::move(fault);
    return status;
  }
  done = Spend(journal_bytes.size());
  return done.ok() ? kOk : WriteFailure(done);
}

}  // namespace data::indexkit

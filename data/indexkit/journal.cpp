#include "data/indexkit/journal.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/byte_order.h"
#include "data/indexkit/map_header.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kStart = "ZEBJNL03";
constexpr std::string_view kFormerStart = "ZEBJNL02";
constexpr std::string_view kEarlierStart = "ZEBJNL01";
constexpr size_t kLengthAt = 8;  // of the current form; the former has none
constexpr size_t kFieldsAt = 16;
// Offsets past the start of the fields, which both forms share.
constexpr size_t kCountAt = 32 + kJournalHeaderBytes;
constexpr size_t kFieldsSize = kCountAt + 4;
constexpr size_t kBlockPrefix = 13;
constexpr size_t kChecksumSize = 8;
constexpr size_t kMostBlocksNamed = 20;

constexpr uint64_t kK1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kK3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kK4 = 0x85EBCA77C2B2AE63ULL;

uint64_t Rotl(uint64_t value, int by) {
  return (value << by) | (value >> (64 - by));
}

uint64_t Mix(uint64_t lane, uint64_t word) {
  return Rotl(lane + word * kK2, 31) * kK1;
}

uint64_t Word(const char* at) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<uint8_t>(at[i]);
  return word;
}

uint64_t FormerChecksum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char byte : bytes) {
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

bool ChecksumHolds(std::string_view bytes, size_t least, uint64_t (*checksum)(std::string_view)) {
  if (bytes.size() < least + kChecksumSize) return false;
  size_t end = bytes.size() - kChecksumSize;
  return checksum(bytes.substr(0, end)) == Little64(bytes, end);
}

// The fields both forms share, up to the checksum, into *journal.
JournalForm DecodeFields(std::string_view fields, Journal* journal) {
  Journal read;
  read.before = {Little64(fields, 0), Little64(fields, 8)};
  read.after = {Little64(fields, 16), Little64(fields, 24)};
  read.map_start = fields.substr(32, kJournalHeaderBytes);
  uint32_t count = base::GetLittle32(fields, kCountAt);
  size_t end = fields.size();
  size_t at = kFieldsSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kBlockPrefix) return JournalForm::kNotWhole;
    uint8_t file = static_cast<uint8_t>(fields[at]);
    uint64_t length = base::GetLittle32(fields, at + 9);
    if ((file != 1 && file != 2) || (end - at - kBlockPrefix) / 2 < length) {
      return JournalForm::kNotWhole;
    }
    size_t n = static_cast<size_t>(length);
    read.blocks.push_back({static_cast<JournalFile>(file), Little64(fields, at + 1),
                           fields.substr(at + kBlockPrefix, n),
                           fields.substr(at + kBlockPrefix + n, n)});
    at += kBlockPrefix + 2 * n;
  }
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

void JournalWriter::Start(uint64_t index_length, uint64_t map_length, std::string_view map_start) {
  bytes_.assign(kStart);
  AppendLittle64(&bytes_, 0);  // the journal's length, set by Finish
  AppendLittle64(&bytes_, index_length);
  AppendLittle64(&bytes_, map_length);
  AppendLittle64(&bytes_, 0);  // the lengths after, set by Finish
  AppendLittle64(&bytes_, 0);
  std::string start(map_start.substr(0, kJournalHeaderBytes));
  start.resize(kJournalHeaderBytes, '\0');
  bytes_.append(start);
  bytes_.append(base::Little32(0));
  blocks_ = 0;
}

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
  PutLittle64(&bytes_, kLengthAt, bytes_.size() + kChecksumSize);
  PutLittle64(&bytes_, kFieldsAt + 16, index_length_after);
  PutLittle64(&bytes_, kFieldsAt + 24, map_length_after);
  base::PutLittle32(reinterpret_cast<uint8_t*>(bytes_.data()) + kFieldsAt + kCountAt, blocks_);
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

}  // namespace data::indexkit

#include "data/indexkit/journal.h"

#include <algorithm>

#include "base/byte_order.h"
#include "data/indexkit/map_header.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kStart = "ZEBJNL02";
constexpr std::string_view kEarlierStart = "ZEBJNL01";
constexpr size_t kCountAt = 40 + kJournalHeaderBytes;
constexpr size_t kHeaderSize = kCountAt + 4;
constexpr size_t kBlockPrefix = 13;
constexpr size_t kChecksumSize = 8;
constexpr size_t kMostBlocksNamed = 20;

uint64_t Checksum(std::string_view bytes) {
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

bool ChecksumHolds(std::string_view bytes, size_t least) {
  if (bytes.size() < least + kChecksumSize) return false;
  size_t end = bytes.size() - kChecksumSize;
  return Checksum(bytes.substr(0, end)) == Little64(bytes, end);
}

const char* FileName(JournalFile file) {
  return file == JournalFile::kIndex ? "the index file" : "the map file";
}

// Where a saved block lies, as the administrator counts: nodes of the index file,
// bytes of the map file.
std::string BlockPlace(const SavedBlock& block) {
  uint64_t length = block.before.size();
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

void JournalWriter::Start(uint64_t index_length, uint64_t map_length, std::string_view map_start) {
  bytes_.assign(kStart);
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
  PutLittle64(&bytes_, 24, index_length_after);
  PutLittle64(&bytes_, 32, map_length_after);
  base::PutLittle32(reinterpret_cast<uint8_t*>(bytes_.data()) + kCountAt, blocks_);
  AppendLittle64(&bytes_, Checksum(bytes_));
  return bytes_;
}

JournalForm DecodeJournal(std::string_view bytes, Journal* journal) {
  if (bytes.substr(0, kEarlierStart.size()) == kEarlierStart && ChecksumHolds(bytes, 28)) {
    return JournalForm::kEarlier;
  }
  if (bytes.substr(0, kStart.size()) != kStart || !ChecksumHolds(bytes, kHeaderSize)) {
    return JournalForm::kNotWhole;
  }
  size_t end = bytes.size() - kChecksumSize;
  Journal read;
  read.before = {Little64(bytes, 8), Little64(bytes, 16)};
  read.after = {Little64(bytes, 24), Little64(bytes, 32)};
  read.map_start = bytes.substr(40, kJournalHeaderBytes);
  uint32_t count = base::GetLittle32(bytes, kCountAt);
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kBlockPrefix) return JournalForm::kNotWhole;
    uint8_t file = static_cast<uint8_t>(bytes[at]);
    uint64_t length = base::GetLittle32(bytes, at + 9);
    if ((file != 1 && file != 2) || (end - at - kBlockPrefix) / 2 < length) {
      return JournalForm::kNotWhole;
    }
    size_t n = static_cast<size_t>(length);
    read.blocks.push_back({static_cast<JournalFile>(file), Little64(bytes, at + 1),
                           bytes.substr(at + kBlockPrefix, n),
                           bytes.substr(at + kBlockPrefix + n, n)});
    at += kBlockPrefix + 2 * n;
  }
  if (at != end) return JournalForm::kNotWhole;
  *journal = std::move(read);
  return JournalForm::kWhole;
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
      return BlockPlace(block) + " of " + FileName(block.file) + " cannot be read";
    }
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != block.before[i] && now[i] != block.after[i]) {
        return BlockPlace(block) + " of " + FileName(block.file) +
               " holds bytes the command neither found there nor wrote";
      }
    }
  }
  return "";
}

std::string JournalSummary(const Journal& journal) {
  std::string text;
  for (JournalFile file : {JournalFile::kIndex, JournalFile::kMap}) {
    std::vector<std::string> places;
    for (const SavedBlock& block : journal.blocks) {
      if (block.file == file) places.push_back(BlockPlace(block));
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

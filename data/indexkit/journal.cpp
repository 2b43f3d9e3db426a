#include "data/indexkit/journal.h"

#include "base/byte_order.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kStart = "ZEBJNL01";
constexpr size_t kHeaderSize = 28;
constexpr size_t kBlockPrefix = 13;
constexpr size_t kChecksumSize = 8;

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

uint64_t Little64(std::string_view bytes, size_t at) {
  return static_cast<uint64_t>(base::GetLittle32(bytes, at)) |
         (static_cast<uint64_t>(base::GetLittle32(bytes, at + 4)) << 32);
}

}  // namespace

void JournalWriter::Start(uint64_t index_length, uint64_t map_length) {
  bytes_.assign(kStart);
  AppendLittle64(&bytes_, index_length);
  AppendLittle64(&bytes_, map_length);
  bytes_.append(base::Little32(0));
  blocks_ = 0;
}

void JournalWriter::Save(JournalFile file, uint64_t offset, const uint8_t* bytes, size_t length) {
  bytes_.push_back(static_cast<char>(file));
  AppendLittle64(&bytes_, offset);
  bytes_.append(base::Little32(static_cast<uint32_t>(length)));
  bytes_.append(reinterpret_cast<const char*>(bytes), length);
  ++blocks_;
}

const std::string& JournalWriter::Finish() {
  base::PutLittle32(reinterpret_cast<uint8_t*>(bytes_.data()) + 24, blocks_);
  AppendLittle64(&bytes_, Checksum(bytes_));
  return bytes_;
}

bool DecodeJournal(std::string_view bytes, Journal* journal) {
  if (bytes.size() < kHeaderSize + kChecksumSize || bytes.substr(0, kStart.size()) != kStart) {
    return false;
  }
  size_t end = bytes.size() - kChecksumSize;
  if (Checksum(bytes.substr(0, end)) != Little64(bytes, end)) return false;
  Journal read;
  read.index_length = Little64(bytes, 8);
  read.map_length = Little64(bytes, 16);
  uint32_t count = base::GetLittle32(bytes, 24);
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - at < kBlockPrefix) return false;
    uint8_t file = static_cast<uint8_t>(bytes[at]);
    uint32_t length = base::GetLittle32(bytes, at + 9);
    if ((file != 1 && file != 2) || end - at - kBlockPrefix < length) return false;
    read.blocks.push_back({static_cast<JournalFile>(file), Little64(bytes, at + 1),
                           bytes.substr(at + kBlockPrefix, length)});
    at += kBlockPrefix + length;
  }
  if (at != end) return false;
  *journal = std::move(read);
  return true;
}

}  // namespace data::indexkit

#include "data/indexkit/index_file.h"

#include <algorithm>
#include <cstring>

#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

uint64_t node_reads = 0;

constexpr long long NodeOffset(uint16_t number) {
  return static_cast<long long>(number - 1) * kNodeSize;
}

}  // namespace

std::string MapPathFor(std::string_view index_path) {
  size_t colon = index_path.find(':');
  size_t name_start = colon == std::string_view::npos ? 0 : colon + 1;
  size_t dot = index_path.rfind('.');
  std::string base(index_path.substr(
      0, dot == std::string_view::npos || dot < name_start ? index_path.size() : dot));
  return base + ".MAP";
}

uint64_t NodeReadCount() {
  return node_reads;
}

int IndexFile::Fail(int status, std::string fault) {
  fault_ = std::move(fault);
  return status;
}

int IndexFile::WriteFailure(const platform::IoResult& result) {
  return Fail(result.fault == platform::IoFault::kNoSpace ? kDiskFull : kWriteError,
              result.message);
}

int IndexFile::Open(std::string_view index_path, bool network) {
  Close();
  std::string map_path = MapPathFor(index_path);
  platform::IoResult opened = index_.Open(index_path);
  if (opened.ok()) opened = map_.Open(map_path);
  if (opened.ok() && index_.host_path() == map_.host_path()) {
    opened = {platform::IoFault::kFailed,
              "The index " + std::string(index_path) + " cannot be its own map file"};
  }
  if (!opened.ok()) {
    Close();
    return Fail(kNotCreatedOnOpen, opened.message);
  }
  int status = Begin(network);
  long long index_size = 0;
  if (status == kOk) {
    platform::IoResult measured = index_.Size(&index_size);
    if (!measured.ok()) {
      status = Fail(kReadError, measured.message);
    } else if (index_size < NodeOffset(header_.node_count) + kNodeSize) {
      status = Fail(kReadError, "the index file holds " + std::to_string(index_size / kNodeSize) +
                                    " whole nodes but the map file counts " +
                                    std::to_string(header_.node_count));
    }
  }
  Abandon();
  if (status != kOk) Close();
  return status;
}

void IndexFile::Close() {
  Unlock();
  index_.Close();
  map_.Close();
  used_ = 0;
  pending_records_.clear();
}

int IndexFile::ReadHeader() {
  uint8_t bytes[kMapFieldsSize];
  size_t got = 0;
  platform::IoResult read = map_.ReadAt(0, bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read.message);
  std::string fault;
  if (!DecodeMapFields(bytes, got, &header_, &fault)) return Fail(kReadError, fault);
  stored_header_ = header_;
  return kOk;
}

int IndexFile::Begin(bool network) {
  used_ = 0;
  pending_records_.clear();
  if (network && !locked_) {
    platform::IoResult lock = map_.LockExclusive();
    if (!lock.ok()) return Fail(kLockRefused, lock.message);
    locked_ = true;
  }
  return ReadHeader();
}

void IndexFile::Unlock() {
  if (locked_) map_.Unlock();
  locked_ = false;
}

void IndexFile::Abandon() {
  used_ = 0;
  pending_records_.clear();
  header_ = stored_header_;
  Unlock();
}

int IndexFile::Commit() {
  // New nodes lie past the end the stored header knows, and the freed record numbers
  // past its count: writing them first changes nothing another reader can see, so
  // a full disk stops the command before the tree is touched.
  std::vector<CachedNode*> added;
  std::vector<CachedNode*> changed;
  for (size_t i = 0; i < used_; ++i) {
    CachedNode* cached = pool_[i].get();
    if (cached->state == State::kClean) continue;
    (cached->number > stored_header_.node_count ? added : changed).push_back(cached);
  }
  std::sort(added.begin(), added.end(),
            [](const CachedNode* a, const CachedNode* b) { return a->number < b->number; });
  int status = kOk;
  for (CachedNode* cached : added) {
    platform::IoResult written =
        index_.WriteAt(NodeOffset(cached->number), cached->bytes, kNodeSize);
    if (!written.ok()) {
      status = WriteFailure(written);
      break;
    }
  }
  for (size_t i = 0; status == kOk && i < pending_records_.size(); ++i) {
    uint8_t bytes[4];
    base::PutLittle32(bytes, pending_records_[i].record);
    platform::IoResult written =
        map_.WriteAt(FreedRecordOffset(pending_records_[i].position), bytes, sizeof(bytes));
    if (!written.ok()) status = WriteFailure(written);
  }
  for (size_t i = 0; status == kOk && i < changed.size(); ++i) {
    platform::IoResult written =
        index_.WriteAt(NodeOffset(changed[i]->number), changed[i]->bytes, kNodeSize);
    if (!written.ok()) status = WriteFailure(written);
  }
  if (status == kOk && !(header_ == stored_header_)) {
    uint8_t bytes[kMapFieldsSize];
    EncodeMapFields(header_, bytes);
    platform::IoResult written = map_.WriteAt(0, bytes, sizeof(bytes));
    if (!written.ok()) status = WriteFailure(written);
  }
  if (status == kOk) stored_header_ = header_;
  Abandon();
  return status;
}

IndexFile::CachedNode* IndexFile::Cached(uint16_t number) {
  for (size_t i = 0; i < used_; ++i) {
    if (pool_[i]->number == number) return pool_[i].get();
  }
  return nullptr;
}

IndexFile::CachedNode* IndexFile::NewCached(uint16_t number) {
  if (used_ == pool_.size()) pool_.push_back(std::make_unique<CachedNode>());
  CachedNode* cached = pool_[used_++].get();
  cached->number = number;
  cached->state = State::kClean;
  return cached;
}

int IndexFile::ReadNodeBytes(uint16_t number, uint8_t* bytes) {
  if (number < 1 || number > header_.node_count) {
    return Fail(kReadError, "node " + std::to_string(number) + " lies outside the " +
                                std::to_string(header_.node_count) + " nodes of the index");
  }
  size_t got = 0;
  platform::IoResult read = index_.ReadAt(NodeOffset(number), bytes, kNodeSize, &got);
  ++node_reads;
  if (!read.ok()) return Fail(kReadError, read.message);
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
  std::string fault;
  if (status == kOk && !ValidateNode(cached->bytes, number, header_, &fault)) {
    status = Fail(kReadError, fault);
  }
  if (status != kOk) {
    --used_;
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
      --used_;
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
    long long size = 0;
    platform::IoResult measured = index_.Size(&size);
    if (!measured.ok()) return Fail(kReadError, measured.message);
    if (size < NodeOffset(header_.node_count) + kNodeSize) {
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
  platform::IoResult read = map_.ReadAt(FreedRecordOffset(position), bytes, sizeof(bytes), &got);
  if (!read.ok()) return Fail(kReadError, read.message);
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
  platform::IoResult measured = map_.Size(&map_size);
  if (!measured.ok()) return Fail(kReadError, measured.message);
  long long held = map_size < kMapHeaderSize ? 0 : (map_size - kMapHeaderSize) / 4;
  if (held < header_.freed_count) {
    return Fail(kReadError, "the map file holds " + std::to_string(held) + " of its " +
                                std::to_string(header_.freed_count) + " freed record numbers");
  }
  records->assign(header_.freed_count, 0);
  std::vector<uint8_t> bytes(4ULL * header_.freed_count);
  size_t got = 0;
  platform::IoResult read = map_.ReadAt(FreedRecordOffset(0), bytes.data(), bytes.size(), &got);
  if (!read.ok()) return Fail(kReadError, read.message);
  if (got < bytes.size()) return Fail(kReadError, "the map file ends among its freed records");
  for (uint32_t i = 0; i < header_.freed_count; ++i)
    (*records)[i] = base::GetLittle32(&bytes[4 * i]);
  return kOk;
}

int IndexFile::Sizes(long long* index_size, long long* map_size) {
  platform::IoResult measured = index_.Size(index_size);
  if (measured.ok()) measured = map_.Size(map_size);
  return measured.ok() ? kOk : Fail(kReadError, measured.message);
}

int IndexFile::ReadHeaderBytes(uint8_t* bytes, size_t* got) {
  platform::IoResult read = map_.ReadAt(0, bytes, kMapHeaderSize, got);
  return read.ok() ? kOk : Fail(kReadError, read.message);
}

}  // namespace data::indexkit

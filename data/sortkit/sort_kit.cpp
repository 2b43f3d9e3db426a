#include "data/sortkit/sort_kit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/byte_order.h"
#include "data/sortkit/request.h"
#include "data/store_format.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"

namespace data::sortkit {
namespace {

// The input is read in blocks of whole records of about this size.
constexpr uint32_t kBlockBytes = 64 * 1024;

bool Meets(const Condition& condition, const char* record) {
  int order =
      std::memcmp(record + condition.field.offset, condition.value.data(), condition.value.size());
  switch (condition.comparison) {
    case Comparison::kLess:
      return order < 0;
    case Comparison::kEqual:
      return order == 0;
    case Comparison::kGreater:
      return order > 0;
  }
  return false;
}

// The keys and record numbers of the selected records, in record order. The key
// fields of a record lie one after another; a descending field is kept with every
// byte complemented, so one unsigned comparison of the whole key orders each field
// its own way.
class Selection {
 public:
  explicit Selection(const std::vector<SortKey>& keys) : keys_(keys) {
    for (const SortKey& key : keys_) width_ += key.field.length;
  }

  size_t size() const { return records_.size(); }

  // Room for every record of the input at once. Pages never written take no memory,
  // and one allocation of the whole is given back whole when the sort ends, where
  // growing by steps would leave the steps' freed room to the program that goes on
  // to print.
  void Reserve(uint64_t records) {
    key_bytes_.reserve(records * width_);
    records_.reserve(records);
  }

  void Add(const char* record, uint16_t number) {
    for (const SortKey& key : keys_) {
      const unsigned char* field =
          reinterpret_cast<const unsigned char*>(record) + key.field.offset;
      if (key.descending) {
        for (uint32_t i = 0; i < key.field.length; ++i) {
          key_bytes_.push_back(static_cast<unsigned char>(~field[i]));
        }
      } else {
        key_bytes_.insert(key_bytes_.end(), field, field + key.field.length);
      }
    }
    records_.push_back(number);
  }

  // The output file's bytes: the record numbers in key order. Records are added in
  // record-number order, so breaking ties by position keeps equal keys in it. The
  // first 8 key bytes, as one number, settle most comparisons without a memcmp.
  std::string OrderedRecordNumbers() const {
    struct Entry {
      uint64_t head;
      uint32_t position;
    };
    const unsigned char* bytes = key_bytes_.data();
    const size_t width = width_;
    const size_t head_width = std::min<size_t>(width, 8);
    std::vector<Entry> entries(size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
      uint64_t head = 0;
      for (size_t b = 0; b < 8; ++b) head = head << 8 | (b < head_width ? bytes[i * width + b] : 0);
      entries[i] = {head, i};
    }
    std::sort(entries.begin(), entries.end(), [bytes, width, head_width](Entry a, Entry b) {
      if (a.head != b.head) return a.head < b.head;
      int compared = std::memcmp(bytes + a.position * width + head_width,
                                 bytes + b.position * width + head_width, width - head_width);
      return compared != 0 ? compared < 0 : a.position < b.position;
    });
    std::string output;
    output.reserve(2 * entries.size());
    for (const Entry& entry : entries) output += base::Little16(records_[entry.position]);
    return output;
  }

 private:
  const std::vector<SortKey>& keys_;
  size_t width_ = 0;
  std::vector<unsigned char> key_bytes_;
  std::vector<uint16_t> records_;
};

// Reads the input once, front to back, keeping the selected records' keys.
platform::Status Select(const SortRequest& request, Selection* selection) {
  const uint32_t length = request.record_length;
  const uint32_t per_block = std::max<uint32_t>(1, kBlockBytes / length);
  // The input read as a random file whose records are blocks of its own records.
  platform::RandomFile input;
  platform::Status status =
      input.OpenExisting(request.input_path, static_cast<int>(per_block * length));
  if (!status.ok()) return status;
  long long size = 0;
  status = input.Size(&size);
  if (!status.ok())
    return platform::Status::OfKind(status.kind(),
                                    "Cannot read " + platform::ShownPath(request.input_path));
  const uint64_t records = static_cast<uint64_t>(size) / length;
  selection->Reserve(std::min<uint64_t>(records, kMaxSelected));

  std::string block;
  for (uint64_t first = 0; first < records; first += per_block) {
    status = input.Read(static_cast<int>(first / per_block + 1), &block);
    if (!status.ok()) return status;
    const uint64_t in_block = std::min<uint64_t>(per_block, records - first);
    for (uint64_t i = 0; i < in_block; ++i) {
      const char* record = block.data() + i * length;
      bool selected =
          std::all_of(request.conditions.begin(), request.conditions.end(),
                      [record](const Condition& condition) { return Meets(condition, record); });
      if (!selected) continue;
      // Record numbers never exceed the count, so this also bounds the count.
      const uint64_t number = first + i + 1;
      if (number > kMaxSelected) {
        return platform::Status::Error("Record " + std::to_string(number) + " of " +
                                       platform::ShownPath(request.input_path) +
                                       " is selected, but the sort output holds record "
                                       "numbers up to 65535 only");
      }
      selection->Add(record, static_cast<uint16_t>(number));
    }
  }
  return platform::Status::Ok();
}

// Writing the output over the input would lose the file being sorted.
platform::Status RefuseOutputOverInput(const SortRequest& request) {
  std::string input_host;
  std::string output_host;
  platform::Status status = platform::ResolveDosPath(request.input_path, &input_host);
  if (status.ok()) status = platform::ResolveDosPath(request.output_path, &output_host);
  if (!status.ok()) return status;
  std::error_code not_there;
  if (std::filesystem::equivalent(input_host, output_host, not_there)) {
    return platform::Status::Error("The sort output " + request.output_path +
                                   " is the input file itself");
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Status RunSort(std::string_view text, uint16_t* count) {
  *count = 0;
  SortRequest request;
  platform::Status status = ParseRequest(text, &request);
  if (status.ok()) status = RefuseOutputOverInput(request);
  if (!status.ok()) return status;
  Selection selection(request.keys);
  status = Select(request, &selection);
  if (!status.ok()) return status;
  // The output is read back at once by the program that asked for the sort and
  // removed after it; a stop of the machine makes it worthless anyway.
  status = platform::ReplaceFile(request.output_path, selection.OrderedRecordNumbers(),
                                 platform::Durability::kScratch);
  if (!status.ok()) return status;
  *count = static_cast<uint16_t>(selection.size());
  return platform::Status::Ok();
}

std::string WorkFileLetter(int station) {
  if (station >= 1 && station <= 9) return std::string(1, static_cast<char>('0' + station));
  if (station >= 10 && station <= store::kMostStations)
    return std::string(1, static_cast<char>('A' + station - 10));
  return "";
}

uint16_t DecodeRecordNumber(std::string_view bytes) {
  return bytes.size() < 2 ? 0 : base::GetLittle16(bytes, 0);
}

}  // namespace data::sortkit

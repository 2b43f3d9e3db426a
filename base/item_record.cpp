#include "base/item_record.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/byte_order.h"

namespace base {

namespace {

constexpr size_t kLengthSize = 2;
constexpr size_t kIntegerSize = 2;
constexpr size_t kLongestText = 0xFFFF;

}  // namespace

ItemWriter::ItemWriter(int record_length) : record_length_(record_length) {}

void ItemWriter::Append(std::string_view bytes) {
  ++item_count_;
  if (!status_.ok()) return;
  if (bytes_.size() + bytes.size() > static_cast<size_t>(std::max(record_length_, 0))) {
    Refuse("does not fit in a record of " + std::to_string(record_length_) + " bytes.");
    return;
  }
  bytes_ += bytes;
}

void ItemWriter::Refuse(const std::string& why) {
  if (status_.ok())
    status_ = platform::Status::Error("Item " + std::to_string(item_count_) + " " + why);
}

void ItemWriter::AddText(std::string_view text) {
  if (text.size() > kLongestText) {
    ++item_count_;
    Refuse("is a text of " + std::to_string(text.size()) + " bytes, more than an item holds.");
    return;
  }
  std::string bytes = Little16(static_cast<uint16_t>(text.size()));
  bytes += text;
  Append(bytes);
}

void ItemWriter::AddInteger(int16_t value) {
  std::string bytes = Little16(static_cast<uint16_t>(value));
  Append(bytes);
}

void ItemWriter::AddReal(const BcdReal& value) {
  Append(value.ToBytes());
}

void ItemWriter::AddStoredReal(std::string_view stored) {
  if (stored.size() != BcdReal::kByteSize) {
    ++item_count_;
    Refuse("is a number of " + std::to_string(stored.size()) + " bytes instead of 8.");
    return;
  }
  Append(stored);
}

platform::Status ItemWriter::Finish(std::string* record) const {
  if (!status_.ok()) return status_;
  *record = bytes_;
  record->resize(record_length_, '\0');
  return status_;
}

ItemReader::ItemReader(std::string_view record) : record_(record) {}

std::string_view ItemReader::Take(size_t length, const char* kind) {
  if (!status_.ok()) return {};
  if (length > record_.size() - pos_) {
    status_ = platform::Status::Error(
        "The record is damaged: item " + std::to_string(item_count_) + " (" + kind + " of " +
        std::to_string(length) + " bytes at byte " + std::to_string(pos_ + 1) +
        ") runs past the end of the " + std::to_string(record_.size()) + "-byte record.");
    return {};
  }
  std::string_view bytes = record_.substr(pos_, length);
  pos_ += length;
  return bytes;
}

std::string ItemReader::Text() {
  return std::string(TextView());
}

std::string_view ItemReader::TextView() {
  ++item_count_;
  std::string_view length = Take(kLengthSize, "text length");
  if (length.empty()) return {};
  return Take(GetLittle16(length, 0), "text");
}

int16_t ItemReader::Integer() {
  ++item_count_;
  std::string_view bytes = Take(kIntegerSize, "integer");
  if (bytes.empty()) return 0;
  return static_cast<int16_t>(GetLittle16(bytes, 0));
}

BcdReal ItemReader::Real() {
  ++item_count_;
  std::string_view bytes = Take(BcdReal::kByteSize, "number");
  BcdReal value;
  if (bytes.empty()) return value;
  platform::Status status = BcdReal::FromBytes(bytes, &value);
  if (!status.ok()) {
    status_ = platform::Status::OfKind(
        status.kind(),
        "The record is damaged: item " + std::to_string(item_count_) + ": " + status.message());
  }
  return value;
}

platform::Status ReadItems(std::string_view record, std::span<const ItemKind> kinds,
                           std::vector<Item>* items) {
  ItemReader reader(record);
  std::vector<Item> read;
  read.reserve(kinds.size());
  for (ItemKind kind : kinds) {
    switch (kind) {
      case ItemKind::kText:
        read.emplace_back(reader.Text());
        break;
      case ItemKind::kInteger:
        read.emplace_back(reader.Integer());
        break;
      case ItemKind::kReal:
        read.emplace_back(reader.Real());
        break;
    }
  }
  if (!reader.status().ok()) return reader.status();
  *items = std::move(read);
  return platform::Status::Ok();
}

platform::Status WriteItems(std::span<const Item> items, int record_length, std::string* record) {
  ItemWriter writer(record_length);
  for (const Item& item : items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      writer.AddText(*text);
    } else if (const auto* integer = std::get_if<int16_t>(&item)) {
      writer.AddInteger(*integer);
    } else {
      writer.AddReal(std::get<BcdReal>(item));
    }
  }
  return writer.Finish(record);
}

platform::Status ReadMoney(std::string_view field, BcdReal* value) {
  if (field.size() != kMoneyFieldSize) {
    return platform::Status::Error("A money field is " + std::to_string(field.size()) +
                                   " bytes long instead of 4.");
  }
  float amount = std::bit_cast<float>(GetLittle32(field, 0));
  if (!std::isfinite(amount)) {
    return platform::Status::Error("A money field is damaged (not a number).");
  }
  // Below 10^12 the cents come from the amount times 100 in double: the product
  // of a binary32 and 100 is off by less than a 20,000th of the distance between
  // that binary32 and the nearest half cent, so it rounds as the exact value does,
  // and one that lies on a half cent (0.125) is multiplied exactly. A report reads
  // thousands of these; the exact text below is the slow way to the same cents.
  constexpr float kCentsExactBelow = 1e12f;
  if (std::fabs(amount) < kCentsExactBelow) {
    *value = BcdReal::Scaled(std::llround(static_cast<double>(amount) * 100), 2);
    return platform::Status::Ok();
  }
  // Every binary32 value has an exact decimal form of at most 149 decimals, so the
  // text below is the value itself. A binary32 never lies close enough to a half
  // cent for the rounding to 14 digits in Parse to move the rounding to cents.
  constexpr int kExactDecimals = 149;
  char text[64 + kExactDecimals];
  auto end = std::to_chars(text, text + sizeof text, static_cast<double>(amount),
                           std::chars_format::fixed, kExactDecimals)
                 .ptr;
  *value = BcdReal::Parse(std::string_view(text, end - text)).Round(2);
  return platform::Status::Ok();
}

std::string MoneyField(const BcdReal& value) {
  std::string text = value.ToText();
  float amount = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (result.ec == std::errc::result_out_of_range) {
    bool huge = (value.IsNegative() ? -value : value) > 1;
    float largest = std::numeric_limits<float>::max();
    amount = huge ? (value.IsNegative() ? -largest : largest) : 0;
  }
  return Little32(std::bit_cast<uint32_t>(amount));
}

}  // namespace base

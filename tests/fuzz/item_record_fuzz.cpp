// Fuzzes the item record reader, in memory. The first input byte says how many
// items to read (up to 15) and the next bytes their kinds (text, integer, decimal
// real, by the byte modulo 3); the rest is the record. Reading item by item and
// reading the list at once must agree; a record that reads must write back into a
// record of its length and read back as the same items.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/item_record.h"

namespace {

constexpr size_t kMostItems = 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t count = std::min<size_t>(data[0] % (kMostItems + 1), size - 1);
  std::vector<base::ItemKind> kinds;
  for (size_t i = 0; i < count; ++i) kinds.push_back(static_cast<base::ItemKind>(data[1 + i] % 3));
  std::string_view record(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

  base::ItemReader reader(record);
  std::vector<base::Item> one_by_one;
  for (base::ItemKind kind : kinds) {
    switch (kind) {
      case base::ItemKind::kText:
        one_by_one.emplace_back(reader.Text());
        break;
      case base::ItemKind::kInteger:
        one_by_one.emplace_back(reader.Integer());
        break;
      case base::ItemKind::kReal:
        one_by_one.emplace_back(reader.Real());
        break;
    }
  }
  std::vector<base::Item> items;
  platform::Status read = base::ReadItems(record, kinds, &items);
  if (read.ok() != reader.status().ok()) std::abort();
  if (!read.ok()) {
    if (!items.empty()) std::abort();  // unchanged on failure
    return 0;
  }
  if (items != one_by_one) std::abort();
  std::string written;
  if (!base::WriteItems(items, static_cast<int>(record.size()), &written).ok()) std::abort();
  std::vector<base::Item> again;
  if (written.size() != record.size() || !base::ReadItems(written, kinds, &again).ok() ||
      again != items) {
    std::abort();
  }
  return 0;
}

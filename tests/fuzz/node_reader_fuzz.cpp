// Fuzzes the node reader, in memory: the input stands for an index (index_input.h),
// and its first 20 bytes are read as a map header too. A header that reads must
// read the same again once written; each node is checked as it would be read from
// the file, and in a node that passes, the search finds every entry where it lies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/indexkit/map_header.h"
#include "data/indexkit/node.h"
#include "tests/fuzz/index_input.h"

namespace kit = data::indexkit;

namespace {

void CheckHeader(const uint8_t* data, size_t size) {
  kit::MapHeader header;
  if (!kit::DecodeMapFields(data, size, &header).ok()) return;
  uint8_t bytes[kit::kMapFieldsSize];
  kit::MapHeader again;
  kit::EncodeMapFields(header, bytes);
  if (!kit::DecodeMapFields(bytes, sizeof(bytes), &again).ok() || !(again == header)) {
    std::abort();
  }
}

void CheckNode(const uint8_t* stored, uint16_t number, const kit::MapHeader& header) {
  kit::LooksInUse(stored, number, header);
  kit::NextFreeNode(stored);
  if (!kit::ValidateNode(stored, number, header).ok()) return;
  uint8_t bytes[kit::kNodeBufferSize] = {};
  std::memcpy(bytes, stored, kit::kNodeSize);
  kit::Node node(bytes, header.entry_size());
  for (int i = 0; i < node.count(); ++i) {
    bool exact = false;
    if (node.Find(node.entry(i), header.compare_size(), false, &exact) != i || !exact) std::abort();
    if (node.Find(node.entry(i), header.compare_size(), true, &exact) != i + 1 || !exact) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckHeader(data, size);
  fuzz::IndexFiles files;
  if (!fuzz::DecodeIndexInput(data, size, &files)) return 0;
  for (int n = 1; n <= files.header.node_count; ++n) {
    CheckNode(reinterpret_cast<const uint8_t*>(files.index.data()) + (n - 1) * kit::kNodeSize,
              static_cast<uint16_t>(n), files.header);
  }
  return 0;
}

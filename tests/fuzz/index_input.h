// How the node reader's fuzz input stands for an index: six bytes of header fields,
// the freed record numbers, then the index file's bytes (up to eight nodes, the last
// filled out with zeros). The header fields are taken modulo their ranges, so that
// most inputs reach the nodes. fuzz_seed writes real indexes in this form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "data/indexkit/map_header.h"

namespace fuzz {

constexpr int kMostNodes = 8;

struct IndexFiles {
  data::indexkit::MapHeader header;
  std::string map;    // the map file's bytes
  std::string index;  // the index file's bytes
};

// False when the input is too short to stand for an index.
inline bool DecodeIndexInput(const uint8_t* data, size_t size, IndexFiles* files) {
  if (size < 6) return false;
  int key_length = 1 + data[0] % data::indexkit::kMaxKeyLength;
  int key_count = 1 + data[1] % 2;
  data::indexkit::MapHeader header = data::indexkit::NewMapHeader(key_length, key_count, 'A');
  header.highest_record = data[4];
  header.freed_count = std::min<uint32_t>(data[5] % 4, header.highest_record);
  size_t nodes_start = std::min(size, 6 + static_cast<size_t>(header.freed_count));
  files->index.assign(reinterpret_cast<const char*>(data + nodes_start), size - nodes_start);
  int node_count = std::min(kMostNodes, static_cast<int>(files->index.size() + 1023) / 1024);
  node_count = std::max(node_count, 1);
  files->index.resize(static_cast<size_t>(node_count) * data::indexkit::kNodeSize, '\0');
  header.node_count = static_cast<uint16_t>(node_count);
  header.root = static_cast<uint16_t>(1 + data[2] % node_count);
  header.first_free = static_cast<uint16_t>(data[3] % (node_count + 1));
  files->header = header;
  files->map.assign(data::indexkit::kMapHeaderSize, '\0');
  data::indexkit::EncodeMapFields(header, reinterpret_cast<uint8_t*>(files->map.data()));
  for (size_t i = 6; i < nodes_start; ++i) {
    files->map.push_back(static_cast<char>(data[i]));
    files->map.append(3, '\0');
  }
  return true;
}

// The input that stands for a real index (at most eight nodes, freed record
// numbers and the highest record below 256).
inline std::string EncodeIndexInput(const std::string& map, const std::string& index) {
  data::indexkit::MapHeader header;
  data::indexkit::DecodeMapFields(reinterpret_cast<const uint8_t*>(map.data()), map.size(),
                                  &header);
  std::string input{
      static_cast<char>(header.key_length - 1), static_cast<char>(header.key_count - 1),
      static_cast<char>(header.root - 1),       static_cast<char>(header.first_free),
      static_cast<char>(header.highest_record), static_cast<char>(header.freed_count)};
  for (uint32_t i = 0; i < header.freed_count; ++i) input.push_back(map[128 + 4 * i]);
  return input + index;
}

}  // namespace fuzz

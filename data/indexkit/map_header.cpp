/*
 * Converts between a MapHeader and the first 20 bytes of a map file, and holds the rules for which
 * shapes an index can have. Decoding applies the same shape check that a caller runs before making
 * a new header, then tests the remaining fields against each other. Encoding tests nothing and
 * casts each field down to its width in the file, so values must be in range beforehand.
 */
#include "data/indexkit/map_header.h"

#include <cstring>

#include "base/byte_order.h"

namespace data::indexkit {

MapHeader NewMapHeader(int key_length, int key_count, char key_type) {
  MapHeader header;
  header.key_length = key_length;
  header.root = 1;
  // With 10-byte keys H is 509 div 17 = 29, so a node holds at most 58 entries.
  header.half = HalfCapacity(key_length);
  header.key_count = key_count;
  header.key_type = key_type;
  header.node_count = 1;
  return header;
}

platform::Status CheckIndexShape(int key_length, int key_count, char key_type) {
  using platform::Status;
  if (key_length < 1 || key_length > kMaxKeyLength)
    return Status::Damaged("The key length must be from 1 to 120");
  if (key_count < 1 || key_count > kMaxKeyCount)
    return Status::Damaged("The number of keys must be from 1 to 254");
  if (key_type != 'A' && key_type != 'I')
    return Status::Damaged("The key type must be A (text) or I (integer)");
  if (key_type == 'I' && key_length != 2)
    return Status::Damaged("Integer keys have a key length of 2");
  return Status::Ok();
}

void EncodeMapFields(const MapHeader& header, uint8_t* bytes) {
  // Clears only the 20 bytes of fields; the zeros in bytes 20 to 127 are left to the caller's
  // buffer.
  std::memset(bytes, 0, kMapFieldsSize);
  bytes[0] = static_cast<uint8_t>(header.key_length + 1);
  base::PutLittle32(bytes + 1, header.highest_record);
  base::PutLittle32(bytes + 5, header.freed_count);
  base::PutLittle16(bytes + 9, header.root);
  bytes[11] = static_cast<uint8_t>(header.half);
  bytes[12] = static_cast<uint8_t>(header.key_count);
  bytes[13] = 1;
  bytes[14] = static_cast<uint8_t>(header.key_type);
  bytes[15] = 0;
  base::PutLittle16(bytes + 16, header.node_count);
  base::PutLittle16(bytes + 18, header.first_free);
}

platform::Status DecodeMapFields(const uint8_t* bytes, size_t size, MapHeader* header) {
  using platform::Status;
  if (size < kMapFieldsSize) return Status::Damaged("the map file is shorter than its header");
  MapHeader read;
  // A byte of 0 gives key length -1, which the shape check below refuses.
  read.key_length = bytes[0] - 1;
  read.highest_record = base::GetLittle32(bytes + 1);
  read.freed_count = base::GetLittle32(bytes + 5);
  read.root = base::GetLittle16(bytes + 9);
  read.half = bytes[11];
  read.key_count = bytes[12];
  // Bytes 13 and 15 are neither read nor checked, so a map file that differs there still decodes.
  read.key_type = static_cast<char>(bytes[14]);
  read.node_count = base::GetLittle16(bytes + 16);
  read.first_free = base::GetLittle16(bytes + 18);

  Status shape = CheckIndexShape(read.key_length, read.key_count, read.key_type);
  if (!shape.ok()) return Status::Damaged("map header: " + shape.message());
  // Catches many changes of the key length byte, though not all: lengths 10 and 11 give H 29 and
  // 28, but 119 and 120 both give 4.
  if (read.half != HalfCapacity(read.key_length)) {
    return Status::Damaged("map header: H is " + std::to_string(read.half) + " instead of " +
                           std::to_string(HalfCapacity(read.key_length)));
  }
  if (read.node_count < 1) return Status::Damaged("map header: the index has no nodes");
  if (read.root < 1 || read.root > read.node_count) {
    return Status::Damaged("map header: root node " + std::to_string(read.root) +
                           " lies outside the " + std::to_string(read.node_count) + " nodes");
  }
  // No lower bound is tested, because 0 means that there is no free node.
  if (read.first_free > read.node_count) {
    return Status::Damaged("map header: first free node " + std::to_string(read.first_free) +
                           " lies outside the " + std::to_string(read.node_count) + " nodes");
  }
  if (read.freed_count > read.highest_record) {
    return Status::Damaged("map header: " + std::to_string(read.freed_count) +
                           " freed record numbers but the highest record is " +
                           std::to_string(read.highest_record));
  }
  *header = read;
  return Status::Ok();
}

}  // namespace data::indexkit

/*
 * Turns the fields of a command into index entries, asks the tree for the neighbours of such an
 * entry and copies the chosen one out as the answer. An entry is one byte of key number,
 * key_length bytes of key and four bytes of record number, most significant first. Deliver also
 * moves the slot's cursor, from which a later N steps on.
 */
#include "data/indexkit/request.h"

#include <cstring>
#include <string>

namespace data::indexkit {
namespace {

// The memory area: the first kilobyte stays zero (the key offset of a command that
// delivers nothing points there), then one area per slot for its delivered entry,
// key number first.
constexpr int kSlotAreaStart = 1024;
// Slot index 2 starts at 1024 + 2 x 128 = 1280. V lists start at 4096, so indexes up to 23 stay
// below them.
constexpr int kSlotAreaSize = 128;

}  // namespace

void Request::Deliver(const uint8_t* entry) {
  uint16_t offset = static_cast<uint16_t>(kSlotAreaStart + slot_index * kSlotAreaSize);
  uint8_t* area = memory + offset;
  // Clearing first keeps the bytes of a longer key delivered earlier from trailing this one.
  std::memset(area, 0, kSlotAreaSize);
  std::memcpy(area, entry, static_cast<size_t>(1 + header().key_length));
  result.key_offset = static_cast<uint16_t>(offset + 1);
  result.record = EntryRecord(entry, header().key_length);
  std::memcpy(slot.cursor, entry, static_cast<size_t>(header().compare_size()));
  slot.has_cursor = true;
}

void Request::DeliverEndMarker() {
  uint8_t end_marker[kMaxEntrySize] = {};
  // One above the last key number: 4 in an index of 3 keys. Left in the cursor, it tells a later N
  // that it is past the end.
  end_marker[0] = static_cast<uint8_t>(header().key_count + 1);
  Deliver(end_marker);
}

int Request::DeliverLastOf(const Neighbours& found, int key_number) {
  if (found.has_before && found.before[0] == key_number) {
    Deliver(found.before);
  } else {
    DeliverEndMarker();
  }
  return kAfterLast;
}

int Request::KeyNumber(std::string_view field, int* key_number) const {
  uint32_t value = 0;
  if (!ParseNumber(field, static_cast<uint32_t>(header().key_count), &value) || value < 1) {
    return file.Fail(kBadCommand, "no key number " + std::string(field) + " in this index");
  }
  *key_number = static_cast<int>(value);
  return kOk;
}

int Request::MakeEntry(int key_number, std::string_view key, uint32_t record,
                       uint8_t* entry) const {
  int length = header().key_length;
  entry[0] = static_cast<uint8_t>(key_number);
  if (header().integer_keys()) {
    if (!ParseIntegerKey(key, entry + 1)) {
      return file.Fail(kWrongKeyForInteger, "\"" + std::string(key) + "\" is not an integer key");
    }
  } else {
    if (key.size() > static_cast<size_t>(length)) {
      return file.Fail(kKeyTooLarge, "the key is longer than " + std::to_string(length));
    }
    std::memcpy(entry + 1, key.data(), key.size());
    // Zero filling gives a short key one fixed form: AB in a four-byte key becomes 41 42 00 00.
    std::memset(entry + 1 + key.size(), 0, static_cast<size_t>(length) - key.size());
  }
  // With the high byte first, byte order is number order: 00 00 00 FF (255) comes before 00 00 01
  // 00 (256).
  base::PutBig32(entry + 1 + length, record);
  return kOk;
}

int Request::Around(const uint8_t* probe, bool strictly, Neighbours* found) {
  int status = tree.Around(probe, strictly, found);
  // Search turns away an N from the end marker before it gets here, since nothing lies strictly
  // after that marker.
  if (status == kOk && !found->has_after) {
    return file.Fail(kReadError, "the index ends without its end marker");
  }
  return status;
}

}  // namespace data::indexkit

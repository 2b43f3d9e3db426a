// The searches: G, A, N, F and L. Each finds the entries around where it starts and
// delivers one; when nothing satisfies it, a neighbouring entry still goes out with
// status 12, 13, 15 or 16, never one whose key begins with the key of a failed G.
// And V, which lists every entry whose key begins with a text.
#include <cstring>

#include "data/indexkit/kit.h"
#include "data/indexkit/request.h"

namespace data::indexkit {
namespace {

// Where a search starts: the key number it stays in, the entry it steps from, and
// whether the entry wanted lies strictly after that one.
struct Target {
  int key_number = 0;
  bool strictly = false;
  bool past_end = false;  // N after the end marker, delivered on an empty index
  uint8_t probe[kMaxEntrySize] = {};
};

int ReadTarget(Request& request, Target* target) {
  const CommandText& text = request.text;
  const MapHeader& header = request.header();
  if (text.letter == 'N') {
    if (!request.slot.has_cursor) {
      target->key_number = target->probe[0] = 1;  // nothing delivered yet: from the start
      return kOk;
    }
    std::memcpy(target->probe, request.slot.cursor, static_cast<size_t>(header.compare_size()));
    target->key_number = target->probe[0];
    target->strictly = true;
    target->past_end = target->key_number > header.key_count;
    return kOk;
  }
  int status = request.KeyNumber(text.fields[0], &target->key_number);
  if (status != kOk) return status;
  switch (text.letter) {
    case 'G':
      if (header.integer_keys()) {
        return request.file.Fail(kGenericInteger, "G searches text keys only");
      }
      return request.MakeEntry(target->key_number, text.fields[2], 0, target->probe);
    case 'A': {
      uint32_t record = 0;
      if (!ParseNumber(text.fields[1], UINT32_MAX, &record)) {
        return request.file.Fail(kBadCommand, "bad record number");
      }
      target->strictly = true;
      return request.MakeEntry(target->key_number, text.fields[3], record, target->probe);
    }
    default:  // F from the key number's start, L from the next key number's
      target->probe[0] = static_cast<uint8_t>(target->key_number + (text.letter == 'L'));
      return kOk;
  }
}

}  // namespace

int Search(Request& request) {
  Target target;
  int status = ReadTarget(request, &target);
  bool empty = false;
  if (status == kOk) status = request.tree.ReadWhetherEmpty(&empty);
  if (status != kOk) return status;
  // Status 16 goes before every other outcome of a search.
  if (empty || target.past_end) {
    request.DeliverEndMarker();
    return empty ? kNoRecords : kAfterLast;
  }
  Neighbours found;
  status = request.Around(target.probe, target.strictly, &found);
  if (status != kOk) return status;
  const int key_number = target.key_number;
  const bool after_in_key = found.after[0] == key_number;
  switch (request.text.letter) {
    case 'G': {
      std::string_view key = request.text.fields[2];
      if (!after_in_key) return request.DeliverLastOf(found, key_number);
      request.Deliver(found.after);
      if (std::memcmp(found.after + 1, key.data(), key.size()) == 0) return kOk;
      return found.has_before && found.before[0] == key_number ? kNoMatch : kBeforeFirst;
    }
    case 'L':
      if (found.has_before && found.before[0] == key_number) {
        request.Deliver(found.before);
        return kOk;
      }
      request.DeliverEndMarker();
      return kAfterLast;
    default:
      if (after_in_key) {
        request.Deliver(found.after);
        return kOk;
      }
      if (target.strictly && request.text.letter == 'N') {
        request.Deliver(target.probe);  // the last entry again
        return kAfterLast;
      }
      return request.DeliverLastOf(found, key_number);
  }
}

namespace {

// Where the list goes in the memory area: past the slots' areas, to its end.
constexpr int kListStart = 4096;

}  // namespace

int List(Request& request) {
  const CommandText& text = request.text;
  const MapHeader& header = request.header();
  Slot& slot = request.slot;
  uint8_t probe[kMaxEntrySize] = {};
  bool going_on = text.field_count == 1;
  if (going_on) {
    if (!slot.listing || !slot.has_cursor) {
      return request.file.Fail(kBadCommand, "no list goes on on this slot");
    }
    std::memcpy(probe, slot.cursor, static_cast<size_t>(header.compare_size()));
  } else {
    int key_number = 0;
    int status = request.KeyNumber(text.fields[0], &key_number);
    if (status == kOk && header.integer_keys()) {
      status = request.file.Fail(kGenericInteger, "V lists text keys only");
    }
    if (status == kOk) status = request.MakeEntry(key_number, text.fields[2], 0, probe);
    if (status != kOk) return status;
    slot.list_key_number = key_number;
    slot.list_prefix = std::string(text.fields[2]);
  }
  slot.listing = false;
  const int key_number = slot.list_key_number;
  const std::string& prefix = slot.list_prefix;
  const size_t item = static_cast<size_t>(header.key_length) + 4;
  uint8_t* list = request.memory + kListStart;
  list[0] = static_cast<uint8_t>(header.key_length);
  size_t room = (kMemorySize - kListStart - 1) / item;
  size_t count = 0;
  request.result.key_offset = kListStart;
  bool empty = false;
  int status = request.tree.ReadWhetherEmpty(&empty);
  if (status != kOk) return status;
  if (empty) return going_on ? kOk : kNoRecords;
  for (bool strictly = going_on;; strictly = true) {
    Neighbours found;
    status = request.Around(probe, strictly, &found);
    if (status != kOk) return status;
    bool matches = found.after[0] == key_number &&
                   std::memcmp(found.after + 1, prefix.data(), prefix.size()) == 0;
    if (!matches) {
      request.result.record = static_cast<uint32_t>(count);
      if (count > 0 || going_on) return kOk;
      // Nothing begins with the text: the outcomes of a failed G.
      if (found.after[0] != key_number) return kAfterLast;
      return found.has_before && found.before[0] == key_number ? kNoMatch : kBeforeFirst;
    }
    if (count == room) {
      slot.listing = true;
      request.result.record = static_cast<uint32_t>(count);
      return kListGoesOn;
    }
    std::memcpy(list + 1 + count * item, found.after + 1, item);
    ++count;
    std::memcpy(probe, found.after, static_cast<size_t>(header.compare_size()));
    std::memcpy(slot.cursor, found.after, static_cast<size_t>(header.compare_size()));
    slot.has_cursor = true;
  }
}

}  // namespace data::indexkit

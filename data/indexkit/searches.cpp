// The searches: G, A, N, F and L. Each finds the entries around where it starts and
// delivers one; when nothing satisfies it, a neighbouring entry still goes out with
// status 12, 13, 15 or 16, never one whose key begins with the key of a failed G.
#include <cstring>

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
}  // namespace data::indexkit

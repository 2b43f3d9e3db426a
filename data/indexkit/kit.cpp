#include "data/indexkit/kit.h"

#include <array>
#include <cstring>

#include "data/indexkit/btree.h"
#include "data/indexkit/command_text.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/status_codes.h"

namespace data::indexkit {
namespace {

// The memory area: the first kilobyte stays zero (the key offset of a command that
// delivers nothing points there), then one area per slot for its delivered entry,
// key number first.
constexpr int kSlotAreaStart = 1024;
constexpr int kSlotAreaSize = 128;

struct Slot {
  IndexFile file;
  bool has_cursor = false;
  uint8_t cursor[kMaxEntrySize];  // compare bytes of the entry last delivered
};

struct Kit {
  std::array<Slot, kSlotCount> slots;
  bool network = false;
  std::string fault;
  uint8_t memory[kMemorySize] = {};
};

Kit& TheKit() {
  static Kit kit;
  return kit;
}

struct Result {
  int status = kOk;
  uint32_t record = 0;
  uint16_t key_offset = 0;
};

bool IsSearchOutcome(int status) {
  return status >= kNoMatch && status <= kNoRecords;
}

// One command on an open slot, between IndexFile::Begin and its end.
struct Request {
  const CommandText& text;
  int slot_index;
  Slot& slot;
  IndexFile& file;
  Tree tree;
  Result result;

  const MapHeader& header() const { return file.header(); }

  void Deliver(const uint8_t* entry) {
    uint16_t offset = static_cast<uint16_t>(kSlotAreaStart + slot_index * kSlotAreaSize);
    uint8_t* area = TheKit().memory + offset;
    std::memset(area, 0, kSlotAreaSize);
    std::memcpy(area, entry, static_cast<size_t>(1 + header().key_length));
    result.key_offset = static_cast<uint16_t>(offset + 1);
    result.record = EntryRecord(entry, header().key_length);
    std::memcpy(slot.cursor, entry, static_cast<size_t>(header().compare_size()));
    slot.has_cursor = true;
  }

  // The key number in a field: 1 to the index's number of keys.
  int KeyNumber(std::string_view field, int* key_number) const {
    uint32_t value = 0;
    if (!ParseNumber(field, static_cast<uint32_t>(header().key_count), &value) || value < 1) {
      return file.Fail(kBadCommand, "no key number " + std::string(field) + " in this index");
    }
    *key_number = static_cast<int>(value);
    return kOk;
  }

  // Compare bytes of (key number, key, record), the key filled with zero bytes.
  int MakeEntry(int key_number, std::string_view key, uint32_t record, uint8_t* entry) const {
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
      std::memset(entry + 1 + key.size(), 0, static_cast<size_t>(length) - key.size());
    }
    PutBig32(entry + 1 + length, record);
    return kOk;
  }

  int Around(const uint8_t* probe, bool strictly, Neighbours* found) {
    int status = tree.Around(probe, strictly, found);
    if (status == kOk && !found->has_after) {
      return file.Fail(kReadError, "the index ends without its end marker");
    }
    return status;
  }

  void DeliverEndMarker() {
    uint8_t end_marker[kMaxEntrySize] = {};
    end_marker[0] = static_cast<uint8_t>(header().key_count + 1);
    Deliver(end_marker);
  }

  // After a step that left the key number: its last entry before the step, or the
  // end marker when the key number holds none; status 15.
  int DeliverLastOf(const Neighbours& found, int key_number) {
    if (found.has_before && found.before[0] == key_number) {
      Deliver(found.before);
    } else {
      DeliverEndMarker();
    }
    return kAfterLast;
  }
};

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

int Search(Request& request) {
  Target target;
  int status = ReadTarget(request, &target);
  bool empty = false;
  if (status == kOk) status = request.tree.IsEmpty(&empty);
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

// The entries of a record's keys, one per key number, from fields first to the end.
int RecordEntries(Request& request, int first, uint32_t record, uint8_t* entries) {
  const MapHeader& header = request.header();
  if (request.text.field_count - first != header.key_count) {
    return request.file.Fail(
        kWrongKeyCount, "the index has " + std::to_string(header.key_count) + " keys per record");
  }
  for (int k = 0; k < header.key_count; ++k) {
    int status = request.MakeEntry(k + 1, request.text.fields[static_cast<size_t>(first + k)],
                                   record, entries + k * header.compare_size());
    if (status != kOk) return status;
  }
  return kOk;
}

void SetRecord(const MapHeader& header, uint32_t record, uint8_t* entry) {
  PutBig32(entry + 1 + header.key_length, record);
}

int Insert(Request& request) {
  const MapHeader& header = request.header();
  uint8_t entries[kMaxKeyCount * kMaxEntrySize];
  int status = RecordEntries(request, 1, 0, entries);
  uint32_t record = 0;
  if (status == kOk) status = request.file.TakeRecordNumber(&record);
  for (int k = 0; status == kOk && k < header.key_count; ++k) {
    uint8_t* entry = entries + k * header.compare_size();
    SetRecord(header, record, entry);
    status = request.tree.Insert(entry);
  }
  request.result.record = record;
  return status;
}

int Delete(Request& request) {
  const CommandText& text = request.text;
  const MapHeader& header = request.header();
  uint32_t record = 0;
  if (!ParseNumber(text.fields[0], UINT32_MAX, &record) ||
      (text.fields[1] != "Y" && text.fields[1] != "N")) {
    return request.file.Fail(kBadCommand, "bad record number or check field");
  }
  uint8_t entries[kMaxKeyCount * kMaxEntrySize];
  int status = RecordEntries(request, 3, record, entries);
  // Every key goes, or none: the command is abandoned at the first one missing.
  for (int k = 0; status == kOk && k < header.key_count; ++k) {
    bool found = false;
    status = request.tree.Erase(entries + k * header.compare_size(), &found);
    if (status == kOk && !found) {
      status = request.file.Fail(kKeyNotFoundOnDelete, "key " + std::to_string(k + 1) +
                                                           " of record " + std::to_string(record) +
                                                           " is not in the index");
    }
  }
  if (status == kOk && (record < 1 || record > header.highest_record)) {
    status = request.file.Fail(
        kReadError, "record " + std::to_string(record) + " lies above the highest record number");
  }
  if (status == kOk) request.file.FreeRecordNumber(record);
  request.result.record = record;
  return status;
}

int Replace(Request& request) {
  const CommandText& text = request.text;
  int key_number = 0;
  uint32_t record = 0;
  int status = request.KeyNumber(text.fields[0], &key_number);
  if (status == kOk && !ParseNumber(text.fields[1], UINT32_MAX, &record)) {
    status = request.file.Fail(kBadCommand, "bad record number");
  }
  uint8_t old_entry[kMaxEntrySize];
  uint8_t new_entry[kMaxEntrySize];
  if (status == kOk) status = request.MakeEntry(key_number, text.fields[3], record, old_entry);
  if (status == kOk) status = request.MakeEntry(key_number, text.fields[4], record, new_entry);
  bool found = false;
  if (status == kOk) status = request.tree.Erase(old_entry, &found);
  if (status == kOk && !found) {
    status = request.file.Fail(kKeyNotFoundOnDelete, "the old key is not in the index");
  }
  if (status == kOk) status = request.tree.Insert(new_entry);
  request.result.record = record;
  return status;
}

// Where each command keeps its slot and how many fields it takes.
struct Form {
  int slot_field;
  int min_fields;
  int max_fields;
  int (*run)(Request&);
};

bool FormOf(char letter, Form* form) {
  switch (letter) {
    case 'G':
      *form = {1, 3, 3, Search};
      return true;
    case 'A':
      *form = {2, 4, 4, Search};
      return true;
    case 'N':
      *form = {0, 1, 1, Search};
      return true;
    case 'F':
    case 'L':
      *form = {1, 2, 2, Search};
      return true;
    case 'I':
    case 'B':
      *form = {0, 1, kMaxFields, Insert};
      return true;
    case 'D':
      *form = {2, 3, kMaxFields, Delete};
      return true;
    case 'R':
      *form = {2, 5, 5, Replace};
      return true;
    default:
      return false;
  }
}

Result Refuse(int status, std::string fault) {
  TheKit().fault = std::move(fault);
  return Result{status, 0, 0};
}

int SlotIndex(std::string_view field) {
  uint32_t slot = 0;
  if (!ParseNumber(field, kSlotCount, &slot) || slot < 1) return -1;
  return static_cast<int>(slot) - 1;
}

Result OnSlot(const CommandText& text, const Form& form) {
  Kit& kit = TheKit();
  int index = SlotIndex(text.fields[static_cast<size_t>(form.slot_field)]);
  if (index < 0) return Refuse(kBadCommand, "slots are numbered 1 to 20");
  Slot& slot = kit.slots[static_cast<size_t>(index)];
  if (!slot.file.is_open()) {
    return Refuse(kUnopenedFile, "slot " + std::to_string(index + 1) + " is not open");
  }
  Request request{text, index, slot, slot.file, Tree(slot.file), Result{}};
  int status = slot.file.Begin(kit.network);
  if (status == kOk) status = form.run(request);
  if (status == kOk || IsSearchOutcome(status)) {
    int written = slot.file.Commit();
    if (written != kOk) status = written;
  } else {
    slot.file.Abandon();
  }
  if (status != kOk && !IsSearchOutcome(status)) return Refuse(status, slot.file.fault());
  request.result.status = status;
  return request.result;
}

Result SetMode(const CommandText& text) {
  if (text.field_count != 1 || (text.fields[0] != "0" && text.fields[0] != "2")) {
    return Refuse(kBadCommand, "network modes are 0 and 2");
  }
  TheKit().network = text.fields[0] == "2";
  return Result{};
}

Result OpenSlot(const CommandText& text) {
  int index = text.field_count == 2 ? SlotIndex(text.fields[1]) : -1;
  if (index < 0) return Refuse(kBadCommand, "the open command is O\\path\\slot");
  Slot& slot = TheKit().slots[static_cast<size_t>(index)];
  slot.has_cursor = false;
  int status = slot.file.Open(text.fields[0], TheKit().network);
  return status == kOk ? Result{} : Refuse(status, slot.file.fault());
}

Result CloseSlot(const CommandText& text) {
  int index = text.field_count == 1 ? SlotIndex(text.fields[0]) : -1;
  if (index < 0) return Refuse(kBadCommand, "the close command is K\\slot");
  Slot& slot = TheKit().slots[static_cast<size_t>(index)];
  if (!slot.file.is_open()) {
    return Refuse(kNotPresentWhenClosed, "slot " + std::to_string(index + 1) + " is not open");
  }
  slot.file.Close();
  slot.has_cursor = false;
  return Result{};
}

Result Run(std::string_view command) {
  CommandText text;
  if (!SplitCommand(command, &text)) return Refuse(kBadCommand, "not a command text");
  switch (text.letter) {
    case 'Y':
      return SetMode(text);
    case 'O':
      return OpenSlot(text);
    case 'K':
      return CloseSlot(text);
    default:
      break;
  }
  Form form;
  if (!FormOf(text.letter, &form) || text.field_count < form.min_fields ||
      text.field_count > form.max_fields) {
    return Refuse(kBadCommand, "not a command text");
  }
  return OnSlot(text, form);
}

}  // namespace

void RunCommand(std::string_view command, int16_t& status, int16_t& record, uint16_t& key_offset) {
  Result result = Run(command);
  status = static_cast<int16_t>(result.status);
  record = static_cast<int16_t>(static_cast<uint16_t>(result.record & 0xFFFF));
  key_offset = result.key_offset;
}

const uint8_t* MemoryArea() {
  return TheKit().memory;
}

const std::string& KitFault() {
  return TheKit().fault;
}

void ResetKit() {
  Kit& kit = TheKit();
  for (Slot& slot : kit.slots) {
    slot.file.Close();
    slot.has_cursor = false;
  }
  kit.network = false;
}

}  // namespace data::indexkit

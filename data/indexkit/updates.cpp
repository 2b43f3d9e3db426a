// The updates: I (and B), D and R. Each works on the tree in memory; the command
// entry writes the result only when the whole command succeeded.
#include <string>

#include "data/indexkit/request.h"

namespace data::indexkit {
namespace {

// The entries of a record's keys, one per key number, from fields first to the end.
int RecordEntries(Request& request, int first, uint32_t record, uint8_t* entries) {
  const MapHeader& header = request.header();
  // Checked before any key field is read, so the loop stays within the fields given. With 3 keys,
  // an insert (first = 1) needs 4 fields and a delete (first = 3) needs 6.
  if (request.text.field_count - first != header.key_count) {
    return request.file.Fail(
        kWrongKeyCount, "the index has " + std::to_string(header.key_count) + " keys per record");
  }
  for (int k = 0; k < header.key_count; ++k) {
    // Entries are packed compare_size() bytes apart, not kMaxEntrySize; Insert and Delete step
    // through the buffer with the same stride.
    int status = request.MakeEntry(k + 1, request.text.fields[static_cast<size_t>(first + k)],
                                   record, entries + k * header.compare_size());
    if (status != kOk) return status;
  }
  return kOk;
}

// Overwrites just the record number, at the place where MakeEntry put it; key number and key stay
// as built.
void SetRecord(const MapHeader& header, uint32_t record, uint8_t* entry) {
  base::PutBig32(entry + 1 + header.key_length, record);
}

}  // namespace

int Insert(Request& request) {
  const MapHeader& header = request.header();
  uint8_t entries[kMaxKeyCount * kMaxEntrySize];
  // Built with record 0 first, so that a wrong key or key count is refused before a record number
  // is taken.
  int status = RecordEntries(request, 1, 0, entries);
  uint32_t record = 0;
  if (status == kOk) status = request.file.TakeRecordNumber(&record);
  // A failure ends the loop with the earlier keys already in the tree in memory; they must not be
  // committed.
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
    // The entry carries the record number, so the same key held by another record is a different
    // entry.
    status = request.tree.Erase(entries + k * header.compare_size(), &found);
    if (status == kOk && !found) {
      status = request.file.Fail(kKeyNotFoundOnDelete, "key " + std::to_string(k + 1) +
                                                           " of record " + std::to_string(record) +
                                                           " is not in the index");
    }
  }
  // Record 0 is refused here too. As the test follows the erasing, a missing key answers 6 even
  // when the record number is also out of range.
  if (status == kOk && (record < 1 || record > header.highest_record)) {
    status = request.file.Fail(
        kReadError, "record " + std::to_string(record) + " lies above the highest record number");
  }
  // Freed only once all its keys are out; otherwise the number could be given out again while old
  // entries still carried it.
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
  // Both entries are built before the tree is touched, so a bad new key is refused with the old
  // one still in place.
  if (status == kOk) status = request.MakeEntry(key_number, text.fields[4], record, new_entry);
  bool found = false;
  // The old entry goes first, so replacing a key by itself does not meet its own entry on the
  // insert.
  if (status == kOk) status = request.tree.Erase(old_entry, &found);
  if (status == kOk && !found) {
    status = request.file.Fail(kKeyNotFoundOnDelete, "the old key is not in the index");
  }
  if (status == kOk) status = request.tree.Insert(new_entry);
  request.result.record = record;
  return status;
}
}  // namespace data::indexkit

/*
 * Moves single records and lists of records between random files and the coder callbacks that
 * callers pass in. A single read fills a buffer and hands it to the decoder, while a write runs
 * the encoder first and touches the file only once that succeeds. List saves collect every image
 * before passing them to the journaled save in data/record_save.h. The one-shot list read opens
 * the file, consults that same journal for records to show as they were, and closes the file
 * again.
 */
#include "data/record_file.h"

#include <algorithm>

#include "data/record_save.h"
#include "platform/files/dos_path.h"
#include "services/network.h"

namespace data {
namespace {

// An ok status passes through untouched, so callers can wrap a coder's result without testing it
// first. A failure keeps its kind, and only the message gains the prefix.
platform::Status InRecord(const std::string& path, int record, const platform::Status& status) {
  if (status.ok()) return status;
  return platform::Status::OfKind(status.kind(), "File " + platform::ShownPath(path) + ", record " +
                                                     std::to_string(record) + ": " +
                                                     status.message());
}

platform::Status NoRecordLength(const std::string& path, int record_length) {
  return platform::Status::Error("File " + platform::ShownPath(path) +
                                 " has no usable record length (" + std::to_string(record_length) +
                                 ")");
}

}  // namespace

platform::Status ReadRecord(const platform::RandomFile& file, int record,
                            const RecordDecoder& decode) {
  // The records of the suite fit on the stack; a report reads thousands of them.
  constexpr size_t kStackRecord = 1024;
  char stack[kStackRecord];
  // A negative record length counts as 0, since the cast to size_t would otherwise turn it into a
  // huge size.
  const size_t length = static_cast<size_t>(std::max(file.record_length(), 0));
  std::string heap;
  char* bytes = stack;
  // A 1024-byte record still uses the stack; one of 1025 bytes goes to the heap string. Either
  // buffer dies with this call, so a decoder must copy whatever it keeps.
  if (length > kStackRecord) {
    heap.resize(length);
    bytes = heap.data();
  }
  platform::Status status = file.Read(record, bytes);
  if (!status.ok()) return status;
  return DecodeRecord(file, record, std::string_view(bytes, length), decode);
}

platform::Status DecodeRecord(const platform::RandomFile& file, int record, std::string_view bytes,
                              const RecordDecoder& decode) {
  return InRecord(file.dos_path(), record, decode(bytes));
}

platform::Status WriteRecord(platform::RandomFile& file, int record, const RecordEncoder& encode) {
  std::string bytes;
  platform::Status status = encode(file.record_length(), &bytes);
  if (!status.ok()) return InRecord(file.dos_path(), record, status);
  return file.Write(record, bytes);
}

platform::Status SaveRecordList(platform::RandomFile& file, std::span<const int> records,
                                const RecordListEncoder& encode) {
  std::vector<RecordImage> images;
  for (size_t i = 0; i < records.size(); ++i) {
    RecordImage image{records[i], {}};
    platform::Status status = encode(i, file.record_length(), &image.bytes);
    if (!status.ok()) return InRecord(file.dos_path(), records[i], status);
    // SaveRecords refuses an image whose size differs from the record length, so a short encoding
    // is filled with zero bytes: 50 bytes for a 64-byte record gain 14.
    image.bytes.resize(static_cast<size_t>(std::max(file.record_length(), 0)), '\0');
    images.push_back(std::move(image));
  }
  return SaveRecords(file, images);
}

platform::Status OpenToRead(const std::string& path, int record_length, platform::RandomFile* file,
                            bool* found) {
  // Closing first means that a bad length or a missing file leaves the caller with a closed file,
  // not the one it had open before.
  file->Close();
  *found = false;
  if (record_length <= 0) return NoRecordLength(path, record_length);
  if (!platform::FileExists(path)) return platform::Status::Ok();
  platform::Status status = file->OpenExisting(path, record_length);
  *found = status.ok();
  return status;
}

platform::Status OpenToWrite(const std::string& path, int record_length,
                             platform::RandomFile* file) {
  if (record_length <= 0) {
    file->Close();
    return NoRecordLength(path, record_length);
  }
  // Asked before Open, which creates a missing file and would make the answer true every time.
  bool made = !platform::FileExists(path);
  platform::Status status = file->Open(path, record_length);
  // What is saved into a new file must not be lost with its name.
  if (status.ok() && made) status = platform::FlushName(path);
  return status;
}

void RequireRecordsOnceWritten(platform::RandomFile& file) {
  long long size = 0;
  // A length that cannot be learned is no sign of a file not written yet.
  platform::Status measured = file.Size(&size);
  // Size 0 leaves the requirement off; one byte or more, or a failed measurement, turns it on.
  file.RequireStoredRecords(!measured.ok() || size > 0);
}

platform::Status ReadRecordsOnce(const std::string& path, int record_length,
                                 std::span<const int> records, const RecordListDecoder& decode,
                                 RecordsHeld held) {
  platform::RandomFile file;
  bool found = false;
  platform::Status first = OpenToRead(path, record_length, &file, &found);
  if (!first.ok()) return first;
  if (found && held == RecordsHeld::kAllOnceWritten) RequireRecordsOnceWritten(file);
  // The records wanted are read in pieces as long as their run, not one by one: a
  // run of records together is one or two reads (on a file server, round trips).
  if (found && !records.empty()) {
    auto [least, most] = std::minmax_element(records.begin(), records.end());
    // Records 3, 9 and 5 give 9 - 3 + 1 = 7, whatever their order in the list.
    file.KeepPieces(*most - *least + 1);
  }
  // The length is above 0 here, because OpenToRead has already refused anything else.
  const std::string never_written(static_cast<size_t>(record_length), '\0');
  // A save cut short shows as the rollback its next save makes will leave it.
  std::vector<RecordImage> put_back;
  if (found) put_back = RecordsPutBack(path, record_length);
  // Each record has one of three sources: its image from the journal, the file itself, or zero
  // bytes when there is no file. The journal is asked first, since the file may hold half-written
  // bytes for that record.
  for (size_t i = 0; i < records.size(); ++i) {
    auto back = std::find_if(put_back.begin(), put_back.end(),
                             [&](const RecordImage& image) { return image.record == records[i]; });
    platform::Status status =
        back != put_back.end()
            ? DecodeRecord(file, records[i], back->bytes,
                           [&](std::string_view bytes) { return decode(i, bytes); })
        : found
            ? ReadRecord(file, records[i], [&](std::string_view bytes) { return decode(i, bytes); })
            : InRecord(path, records[i], decode(i, never_written));
    if (first.ok()) first = status;
  }
  if (found) {
    file.Close();
    services::TakeFileOutOfLog(path);
  }
  return first;
}

}  // namespace data

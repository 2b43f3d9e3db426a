// Record files: how the record routines of data/ reach the random files that hold
// their records. Every reader and writer of a record family goes through these, so
// that a failure names the file and the record, and a file that a program only
// reads is never created by reading it.
//
// A record past the end of its file reads as zero bytes, which every item record
// decodes as empty texts and zeros: that is how records not written yet read.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Bytes an item record (base/item_record.h) takes with these items and text_bytes
// bytes of text in all: every text carries a 2-byte length, every integer takes 2
// bytes and every BcdReal 8.
constexpr int ItemRecordLength(int texts, int integers, int reals, int text_bytes) {
  return 2 * texts + 2 * integers + 8 * reals + text_bytes;
}

// Decodes the bytes of one record, or says what is wrong inside them.
using RecordDecoder = std::function<platform::Status(std::string_view bytes)>;
// Decodes the bytes of the index-th record of a list.
using RecordListDecoder = std::function<platform::Status(size_t index, std::string_view bytes)>;
// Encodes one record into record_length bytes, or says why it cannot.
using RecordEncoder = std::function<platform::Status(int record_length, std::string* bytes)>;

// Reads record `record` (from 1) of an open file and decodes it. A failure names the
// file and the record.
platform::Status ReadRecord(const platform::RandomFile& file, int record,
                            const RecordDecoder& decode);
// Decodes bytes read for record `record` of the file by other means (a mapping); a
// failure names the file and the record as ReadRecord's do.
platform::Status DecodeRecord(const platform::RandomFile& file, int record, std::string_view bytes,
                              const RecordDecoder& decode);
// Encodes a record for the file's record length and writes it; nothing is written
// when it does not fit. A failure names the file and the record.
platform::Status WriteRecord(platform::RandomFile& file, int record, const RecordEncoder& encode);
// Encodes the index-th record of a list.
using RecordListEncoder =
    std::function<platform::Status(size_t index, int record_length, std::string* bytes)>;
// Encodes records[0], records[1], ... and saves them all or nothing
// (data/record_save.h), on the disk when it returns where flushes are on; nothing is
// written when one does not fit. A failure names the file and the record.
platform::Status SaveRecordList(platform::RandomFile& file, std::span<const int> records,
                                const RecordListEncoder& encode);

// Opens a file that is only to be read. A missing file is not created: *found is
// false, the status ok and the file closed.
platform::Status OpenToRead(const std::string& path, int record_length, platform::RandomFile* file,
                            bool* found);
// Opens a file for reading and writing, creating it when missing (its name then on
// the disk, where flushes are on, before anything is written into it).
platform::Status OpenToWrite(const std::string& path, int record_length,
                             platform::RandomFile* file);

// For a file of a fixed set of records that its writers write together (the ten
// departments): once the file holds any byte it must hold every record read whole,
// and one it does not is damaged, named when read (RandomFile::RequireStoredRecords).
// An empty file reads as one not written yet. Until the file is closed.
void RequireRecordsOnceWritten(platform::RandomFile& file);

// Whether a file read by ReadRecordsOnce may end before the records read.
enum class RecordsHeld {
  kMayEnd,          // a record past the end reads as one never written
  kAllOnceWritten,  // as RequireRecordsOnceWritten
};

// Reads the given records of a file that is only read, in order, then closes it and
// takes it out of the station's file log. A missing file is not created: each of its
// records decodes as one never written (record_length zero bytes). Every record is
// decoded even when an earlier one fails; the first failure is returned. Records
// that a save cut short left half written read as they were before it
// (data/record_save.h).
platform::Status ReadRecordsOnce(const std::string& path, int record_length,
                                 std::span<const int> records, const RecordListDecoder& decode,
                                 RecordsHeld held = RecordsHeld::kMayEnd);

}  // namespace data

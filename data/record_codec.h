// Record codecs: a record family's bytes and back, and through them the reading and
// writing of one record of an open file. Each family states its layout once, in its
// own file beside the layout's comment, as a decoder and an encoder (for a record
// of items, one walk over its fields: FieldCodec); the codec adds what every family
// does alike, so that a failure always names the file and the record
// (data/record_file.h) and keeps the kind its coder gave it.
#pragma once

#include <string>
#include <string_view>

#include "data/item_fields.h"
#include "data/record_file.h"
#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// Options are what a family's decoder takes beside the bytes (which fields to read),
// passed on by Read and Decode.
template <typename Record, typename... Options>
class RecordCodec {
 public:
  // Decodes the bytes of one record, or says what is wrong inside them, leaving
  // *record as it was.
  using Decoder = platform::Status (*)(std::string_view bytes, Record* record, Options... options);
  // Encodes a record into record_length bytes, or says why it cannot.
  using Encoder = platform::Status (*)(const Record& record, int record_length, std::string* bytes);
  // Says why the file cannot hold the family's records at all (its records are too
  // short), before anything is read or written; none when every file can.
  using FileCheck = platform::Status (*)(const platform::RandomFile& file);

  constexpr RecordCodec(Decoder decode, Encoder encode, FileCheck check = nullptr)
      : decode_(decode), encode_(encode), check_(check) {}

  platform::Status Decode(std::string_view bytes, Record* record, Options... options) const {
    return decode_(bytes, record, options...);
  }
  platform::Status Encode(const Record& record, int record_length, std::string* bytes) const {
    return encode_(record, record_length, bytes);
  }

  // Reads record `number` (from 1) of an open file into *record.
  platform::Status Read(const platform::RandomFile& file, int number, Record* record,
                        Options... options) const {
    platform::Status status = Check(file);
    if (!status.ok()) return status;
    return ReadRecord(file, number,
                      [&](std::string_view bytes) { return decode_(bytes, record, options...); });
  }
  // Decodes bytes read for record `number` of the file by other means (a mapping).
  platform::Status DecodeFrom(const platform::RandomFile& file, int number, std::string_view bytes,
                              Record* record, Options... options) const {
    platform::Status status = Check(file);
    if (!status.ok()) return status;
    return DecodeRecord(file, number, bytes,
                        [&](std::string_view read) { return decode_(read, record, options...); });
  }
  // Writes record `number` of an open file; nothing is written when it does not fit.
  platform::Status Write(platform::RandomFile& file, int number, const Record& record) const {
    platform::Status status = Check(file);
    if (!status.ok()) return status;
    return WriteRecord(file, number, [&](int record_length, std::string* bytes) {
      return encode_(record, record_length, bytes);
    });
  }

 private:
  platform::Status Check(const platform::RandomFile& file) const {
    return check_ == nullptr ? platform::Status::Ok() : check_(file);
  }

  Decoder decode_;
  Encoder encode_;
  FileCheck check_;
};

// The codec of a record of items whose fields one walk lists (data/item_fields.h):
// the walk's own reader and writer.
template <typename Record, typename Walk>
constexpr RecordCodec<Record> FieldCodec(Walk) {
  return RecordCodec<Record>(
      [](std::string_view bytes, Record* record) { return ReadFields(bytes, record, Walk{}); },
      [](const Record& record, int record_length, std::string* bytes) {
        return WriteFields(record, record_length, bytes, Walk{});
      });
}

}  // namespace data

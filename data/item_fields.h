// A record of items (base/item_record.h) whose fields are listed once: one walk,
// written as a generic lambda over (items, record), names each field in its order as
// items.Text(field), items.Integer(field) or items.Real(field). ReadFields runs it
// with a reader and WriteFields with a writer, so the two directions of a record can
// never disagree about its layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/bcd_real.h"
#include "base/item_record.h"
#include "platform/status.h"

namespace data {

class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : in_(bytes) {}
  void Text(std::string& field) { field = in_.Text(); }
  void Integer(int16_t& field) { field = in_.Integer(); }
  void Real(base::BcdReal& field) { field = in_.Real(); }
  const platform::Status& status() const { return in_.status(); }

 private:
  base::ItemReader in_;
};

class FieldWriter {
 public:
  explicit FieldWriter(int record_length) : out_(record_length) {}
  void Text(const std::string& field) { out_.AddText(field); }
  void Integer(int16_t field) { out_.AddInteger(field); }
  void Real(const base::BcdReal& field) { out_.AddReal(field); }
  platform::Status Finish(std::string* bytes) const { return out_.Finish(bytes); }

 private:
  base::ItemWriter out_;
};

// Reads the fields of a record from its bytes; on failure *record is unchanged.
template <typename Record, typename Walk>
platform::Status ReadFields(std::string_view bytes, Record* record, Walk walk) {
  FieldReader in(bytes);
  Record read;
  walk(in, read);
  if (!in.status().ok()) return in.status();
  *record = std::move(read);
  return platform::Status::Ok();
}

// Writes the fields of a record in a record of record_length bytes; fails, giving no
// bytes, when they do not fit.
template <typename Record, typename Walk>
platform::Status WriteFields(const Record& record, int record_length, std::string* bytes,
                             Walk walk) {
  FieldWriter out(record_length);
  walk(out, record);
  return out.Finish(bytes);
}

}  // namespace data

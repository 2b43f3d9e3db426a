// A record of items (base/item_record.h) whose fields are listed once: one walk,
// written as a generic lambda over (items, record), names each field in its order as
// items.Text(field), items.Integer(field) or items.Real(field). ReadFields runs it
// with a reader and WriteFields with a writer, so the two directions of a record can
// never disagree about its layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "base/item_record.h"
#include "platform/status.h"

namespace data {

// Holds each field it reads where it lies in the record until the walk is over:
// Commit() then stores them all, so that a damaged record changes nothing, and each
// text is copied into the room its field already has (a report reading thousands of
// records into one keeps allocating nothing).
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : in_(bytes) {}
  void Text(std::string& field) { Hold(texts_, &field, in_.TextView()); }
  void Integer(int16_t& field) { Hold(integers_, &field, in_.Integer()); }
  void Real(base::BcdReal& field) { Hold(reals_, &field, in_.Real()); }
  const platform::Status& status() const { return in_.status(); }
  bool fits() const { return fits_; }

  void Commit() const {
    for (size_t i = 0; i < texts_.count; ++i) texts_.fields[i]->assign(texts_.values[i]);
    for (size_t i = 0; i < integers_.count; ++i) *integers_.fields[i] = integers_.values[i];
    for (size_t i = 0; i < reals_.count; ++i) *reals_.fields[i] = reals_.values[i];
  }

 private:
  // More fields of a kind than any record of the suite has.
  static constexpr size_t kMostOfAKind = 16;
  template <typename Field, typename Value>
  struct Held {
    std::array<Field*, kMostOfAKind> fields;
    std::array<Value, kMostOfAKind> values;
    size_t count = 0;
  };
  template <typename Field, typename Value>
  void Hold(Held<Field, Value>& held, Field* field, Value value) {
    if (held.count == kMostOfAKind) {
      fits_ = false;
      return;
    }
    held.fields[held.count] = field;
    held.values[held.count] = value;
    ++held.count;
  }

  base::ItemReader in_;
  Held<std::string, std::string_view> texts_;
  Held<int16_t, int16_t> integers_;
  Held<base::BcdReal, base::BcdReal> reals_;
  bool fits_ = true;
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
  walk(in, *record);
  if (!in.status().ok()) return in.status();
  if (!in.fits()) return platform::Status::Error("a record of more fields than can be read");
  in.Commit();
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

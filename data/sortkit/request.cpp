/*
 * Parses the text of a sort request, fields separated by backslashes, into a SortRequest, or names
 * the first field that is wrong. FieldReader splits the text and hands out the fields strictly in
 * order, so the sequence of reader calls in ParseRequest is the request's grammar. The reader
 * keeps the first fault and answers empty or zero from then on; the loops stop on those answers,
 * and the result is handed over only when the whole text was accepted.
 */
#include "data/sortkit/request.h"

#include <charconv>

namespace data::sortkit {
namespace {

constexpr uint32_t kMaxPosition = 8192;
constexpr uint32_t kMaxLength = 255;
constexpr uint32_t kMaxRecordLength = 65535;

// Walks the fields of a text in order. The first fault sticks: later reads give
// empty fields and zeros, so a caller can read a whole group and look once.
class FieldReader {
 public:
  // A text with n backslashes gives n + 1 fields, so even an empty text has one, empty field. The
  // fields are views into the text, which must outlive the reader.
  explicit FieldReader(std::string_view text) {
    for (;;) {
      size_t end = text.find('\\');
      fields_.push_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

  bool ok() const { return status_.ok(); }
  const platform::Status& status() const { return status_; }
  bool AtEnd() const { return next_ == fields_.size(); }

  std::string_view Text(const char* name) {
    if (!ok()) return {};
    if (AtEnd()) {
      Fail(next_ + 1, std::string("(") + name + ") is missing");
      return {};
    }
    // After the step, next_ is the number, counted from 1, of the field just returned. That is why
    // Refuse reports next_, while a missing or surplus field is next_ + 1.
    return fields_[next_++];
  }

  void Constant(const char* name, std::string_view wanted) {
    std::string_view field = Text(name);
    if (ok() && field != wanted) Refuse(name, "must be \"" + std::string(wanted) + "\"");
  }

  // One of the characters of choices; 0 when the field is anything else.
  char Choice(const char* name, std::string_view choices) {
    std::string_view field = Text(name);
    if (!ok()) return 0;
    if (field.size() != 1 || choices.find(field[0]) == std::string_view::npos) {
      std::string allowed;
      for (char c : choices) {
        if (!allowed.empty()) allowed += " or ";
        allowed += std::string("\"") + c + '"';
      }
      Refuse(name, "must be " + allowed);
      return 0;
    }
    return field[0];
  }

  uint32_t Number(const char* name, uint32_t low, uint32_t high) {
    std::string_view field = Text(name);
    if (!ok()) return 0;
    uint32_t value = 0;
    const char* end = field.data() + field.size();
    auto [stop, error] = std::from_chars(field.data(), end, value);
    // The whole field must be plain digits: from_chars takes no blanks or sign for an unsigned
    // value, stop != end refuses "12x", and a number too large for 32 bits comes back as an error.
    if (field.empty() || error != std::errc() || stop != end || value < low || value > high) {
      Refuse(name, "must be a number from " + std::to_string(low) + " to " + std::to_string(high));
      return 0;
    }
    return value;
  }

  // Refuses the field read last.
  void Refuse(const char* name, const std::string& why) {
    Fail(next_, std::string("(") + name + ") " + why);
  }

  // Refuses whatever follows the last field of a complete text.
  void ExpectEnd() {
    if (ok() && !AtEnd()) Fail(next_ + 1, "is one field too many");
  }

 private:
  void Fail(size_t number, const std::string& what) {
    // Later faults are dropped, since they may only follow from the first one.
    if (ok()) {
      status_ =
          platform::Status::Error("Sort request field " + std::to_string(number) + " " + what);
    }
  }

  std::vector<std::string_view> fields_;
  size_t next_ = 0;
  platform::Status status_;
};

// Position and length of a key or condition; the field must lie inside the record.
RecordField ReadField(FieldReader& reader, const char* name, uint32_t position,
                      uint32_t record_length) {
  uint32_t length = reader.Number(name, 1, kMaxLength);
  if (!reader.ok()) return {};
  if (position - 1 + length > record_length) {
    reader.Refuse(name,
                  "runs past the end of a record of " + std::to_string(record_length) + " bytes");
    return {};
  }
  return {position - 1, length};
}

}  // namespace

// A complete request with one key and no condition is 7\T\0\0\IN\OUT\0\100\N\N\0\1\5\A\A\0\N\0:
// records of 100 bytes sorted upwards on their first 5.
platform::Status ParseRequest(std::string_view text, SortRequest* request) {
  FieldReader reader(text);
  SortRequest parsed;
  reader.Constant("function", "7");
  std::string_view letter = reader.Text("work-file letter");
  if (reader.ok() && letter.size() != 1) reader.Refuse("work-file letter", "must be one character");
  if (reader.ok()) parsed.work_file_letter = letter[0];
  reader.Constant("work drive", "0");
  reader.Constant("memory limit", "0");
  parsed.input_path = reader.Text("input file");
  if (reader.ok() && parsed.input_path.empty()) reader.Refuse("input file", "is empty");
  parsed.output_path = reader.Text("output file");
  if (reader.ok() && parsed.output_path.empty()) reader.Refuse("output file", "is empty");
  reader.Constant("unused", "0");
  parsed.record_length = reader.Number("record length", 1, kMaxRecordLength);
  reader.Constant("pause for the input disk", "N");
  reader.Constant("pause for the output disk", "N");
  reader.Constant("drive of the pauses", "0");

  for (;;) {
    uint32_t position = reader.Number("key position", 0, kMaxPosition);
    // Position 0 closes the key list. After a fault Number also gives 0, so the loop ends there
    // too.
    if (!reader.ok() || position == 0) break;
    // Tested after reading the position, so that ten keys followed by the closing 0 are accepted.
    if (parsed.keys.size() == kMaxKeys) {
      reader.Refuse("key position", "names an eleventh key; 10 is the most");
      break;
    }
    SortKey key;
    key.field = ReadField(reader, "key length", position, parsed.record_length);
    key.descending = reader.Choice("key order", "AD") == 'D';
    reader.Constant("key type", "A");
    parsed.keys.push_back(key);
  }
  if (reader.ok() && parsed.keys.empty()) reader.Refuse("key position", "must name a first key");

  reader.Constant("selection flag", "N");
  // A "0" ends the conditions early. Once kMaxConditions are read the loop stops by itself without
  // reading one, and ExpectEnd refuses whatever follows.
  while (reader.ok() && parsed.conditions.size() < kMaxConditions) {
    if (reader.Choice("condition", "R0") != 'R') break;
    Condition condition;
    uint32_t position = reader.Number("condition position", 1, kMaxPosition);
    if (reader.ok()) {
      condition.field = ReadField(reader, "condition length", position, parsed.record_length);
    }
    reader.Constant("condition type", "A");
    switch (reader.Choice("condition operator", "LEG")) {
      case 'L':
        condition.comparison = Comparison::kLess;
        break;
      case 'G':
        condition.comparison = Comparison::kGreater;
        break;
      // Takes "E", and also the 0 that Choice gives after a fault, when the condition is discarded
      // anyway.
      default:
        condition.comparison = Comparison::kEqual;
        break;
    }
    std::string_view value = reader.Text("condition value");
    if (reader.ok() && value.empty()) reader.Refuse("condition value", "is empty");
    // A value longer than its field is cut to the field's length: "ABCDE" for a 3-byte field
    // becomes "ABC". A shorter one is not padded.
    condition.value = value.substr(0, condition.field.length);
    parsed.conditions.push_back(condition);
  }
  reader.ExpectEnd();
  // Everything was collected in parsed, so a refused text leaves *request untouched.
  if (!reader.ok()) return reader.status();
  *request = std::move(parsed);
  return platform::Status::Ok();
}

}  // namespace data::sortkit

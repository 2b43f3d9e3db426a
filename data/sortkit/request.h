// The sort kit's request text: fields separated by "\", in this order.
//
//   field  1      function: "7" (the output receives record numbers in key order)
//   field  2      work-file letter: exactly one character
//   fields 3, 4   work drive "0" (the current drive), memory limit "0" (all there is)
//   field  5      input file: DOS path of the random file to sort
//   field  6      output file: DOS path of the file to create
//   field  7      "0"
//   field  8      record length of the input file, decimal, 1 to 65535
//   fields 9-11   "N", "N", "0": no pauses for disk changes, so the kit never
//                 writes to the screen nor waits for a key
//   keys          1 to 10 groups position\length\order\type, then "0":
//                 position 1 to 8192 (first byte of the record is 1), length 1 to
//                 255, order "A" ascending or "D" descending, type "A" (bytes)
//   flag          "N": a record is selected only when every condition holds
//   conditions    0 to 4 groups R\position\length\type\operator\value, then "0"
//                 unless 4 were sent: type "A", operator "L" less, "E" equal or
//                 "G" greater, value every character up to the next "\" or the end
//                 of the text, blanks included ("A " stays two characters)
//
// Numbers are decimal digits and nothing else. Every key and condition must lie
// inside the record. Anything else, a field too many or too few included, makes
// the text malformed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace data::sortkit {

constexpr int kMaxKeys = 10;
constexpr int kMaxConditions = 4;

// A field of the record: offset counted from 0, length at least 1.
struct RecordField {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct SortKey {
  RecordField field;
  bool descending = false;
};

enum class Comparison { kLess, kEqual, kGreater };

// A record meets the condition when its bytes at the field compare with value as
// the comparison says, unsigned byte by byte. value holds at least one byte and is
// already cut to the field's length: the two are compared over the shorter length.
struct Condition {
  RecordField field;
  Comparison comparison = Comparison::kEqual;
  std::string value;
};

struct SortRequest {
  char work_file_letter = 0;
  std::string input_path;
  std::string output_path;
  uint32_t record_length = 0;
  std::vector<SortKey> keys;
  std::vector<Condition> conditions;
};

// Takes a request text apart. A malformed text gives a failed status that
// names the first field found wrong, by its number in the text.
platform::Status ParseRequest(std::string_view text, SortRequest* request);

}  // namespace data::sortkit

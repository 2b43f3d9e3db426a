/*
 * Cuts a command text at its backslashes and turns single fields into numbers or stored key bytes.
 * The fields are views, so the text must outlive them. Each function returns false on bad input,
 * and the number parsers then leave their output untouched.
 */
#include "data/indexkit/command_text.h"

namespace data::indexkit {

bool SplitCommand(std::string_view text, CommandText* command) {
  size_t end = text.find('\\');
  if (end != 1) {
    if (end != std::string_view::npos || text.size() != 1) return false;
  }
  command->letter = text[0];
  command->field_count = 0;
  if (end == std::string_view::npos) return true;
  size_t start = end + 1;
  for (;;) {
    // Checked before the store, so a surplus field never lands past the array.
    if (command->field_count == kMaxFields) return false;
    end = text.find('\\', start);
    command->fields[command->field_count++] =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool ParseNumber(std::string_view field, uint32_t max, uint32_t* value) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return false;
  uint64_t number = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    number = number * 10 + static_cast<uint64_t>(field[i] - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing, however long the field.
    if (number > max) return false;
  }
  *value = static_cast<uint32_t>(number);
  return true;
}

bool ParseIntegerKey(std::string_view field, uint8_t* stored) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  // The increment steps over either sign, but only a minus makes the number negative.
  bool negative = i < field.size() && (field[i] == '-' || field[i] == '+') && field[i++] == '-';
  uint32_t magnitude = 0;
  if (!ParseNumber(field.substr(i), negative ? 32768 : 65535, &magnitude)) return false;
  // ParseNumber skips leading blanks itself, so "- 5" is refused here.
  if (i < field.size() && field[i] == ' ') return false;
  // For -1 this gives 65535, stored as FF FF.
  uint16_t bits = static_cast<uint16_t>(negative ? 65536 - magnitude : magnitude);
  stored[0] = static_cast<uint8_t>(bits >> 8);
  stored[1] = static_cast<uint8_t>(bits);
  return true;
}

}  // namespace data::indexkit

// The kit's command texts: fields separated by "\", the first a one-letter
// command. This is the one place that takes a command text apart; it trusts
// nothing in it (any length, any bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "data/indexkit/map_header.h"

namespace data::indexkit {

// The most fields a command can carry: "D", record, check, slot and one key per
// key number.
constexpr int kMaxFields = 4 + kMaxKeyCount;

struct CommandText {
  char letter = 0;
  int field_count = 0;  // fields after the letter
  std::array<std::string_view, kMaxFields> fields;
};

// Splits a text into its letter and fields (views into text). False when the first
// field is not a single character or there are more fields than any command takes.
bool SplitCommand(std::string_view text, CommandText* command);

// A decimal number: leading blanks, then at least one digit and nothing else, no
// larger than max.
bool ParseNumber(std::string_view field, uint32_t max, uint32_t* value);

// The 2 stored bytes (most significant first) of an integer key given as decimal
// text with an optional sign, -32768 to 65535 (negative numbers as their 16-bit
// two's complement).
bool ParseIntegerKey(std::string_view field, uint8_t* stored);

}  // namespace data::indexkit

// Fuzzes the command-text parser, in memory: the input is a list of texts, one per
// line. Each is split into its letter and fields, and every field read as a number
// and as an integer key; the answers must agree with what the command texts are
// (kit.h): a text splits when its letter stands alone before the first "\" and it
// has no more fields than a command takes, the fields put back together give the
// text again, and a number or integer key read back gives the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/indexkit/command_text.h"

namespace kit = data::indexkit;

namespace {

// The digits after leading blanks, when that is all the field holds.
bool Digits(std::string_view field, std::string_view* digits) {
  size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  *digits = field.substr(start);
  return digits->find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckNumber(std::string_view field, uint32_t max) {
  uint32_t value = 0;
  bool parsed = kit::ParseNumber(field, max, &value);
  std::string_view digits;
  bool expected = Digits(field, &digits);
  if (expected) {
    size_t significant = digits.find_first_not_of('0');
    digits = significant == std::string_view::npos ? "0" : digits.substr(significant);
    expected = digits.size() <= 10 && std::stoull(std::string(digits)) <= max;
  }
  if (parsed != expected) std::abort();
  if (parsed && std::to_string(value) != digits) std::abort();
}

void CheckIntegerKey(std::string_view field) {
  uint8_t stored[2];
  if (!kit::ParseIntegerKey(field, stored)) return;
  // The unsigned form of the same 16 bits reads back as the same key.
  uint8_t again[2];
  std::string bits = std::to_string((stored[0] << 8) | stored[1]);
  if (!kit::ParseIntegerKey(bits, again) || again[0] != stored[0] || again[1] != stored[1]) {
    std::abort();
  }
}

void CheckText(std::string_view text) {
  kit::CommandText command;
  bool split = kit::SplitCommand(text, &command);
  size_t first = text.find('\\');
  size_t fields = 0;
  for (char c : text) fields += c == '\\';
  bool expected = (first == 1 || (first == std::string_view::npos && text.size() == 1)) &&
                  fields <= static_cast<size_t>(kit::kMaxFields);
  if (split != expected) std::abort();
  if (!split) return;
  std::string joined(1, command.letter);
  for (int i = 0; i < command.field_count; ++i) {
    joined += "\\" + std::string(command.fields[static_cast<size_t>(i)]);
  }
  if (joined != text || static_cast<size_t>(command.field_count) != fields) std::abort();
  for (int i = 0; i < command.field_count; ++i) {
    std::string_view field = command.fields[static_cast<size_t>(i)];
    CheckNumber(field, UINT32_MAX);
    CheckNumber(field, 20);
    CheckIntegerKey(field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    CheckText(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}

// The operator list: the store's 40 counter operators by number (file-table entry
// 11), so that a transaction's operator number can be shown as a name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace data {

constexpr int kOperatorCount = 40;

// An entry with number 0 is unused: operator number 0 means no operator.
struct OperatorEntry {
  std::string name;
  int16_t number = 0;

  friend bool operator==(const OperatorEntry&, const OperatorEntry&) = default;
};

// Layout: a sequential text file (read item by item, platform/files/files.h) of 40 pairs,
// a name then an operator number in decimal, written one pair a line, the name in
// quotes: "Maria",1 CR LF ... "",0 CR LF for an unused entry.
struct OperatorList {
  std::array<OperatorEntry, kOperatorCount> entries;

  // The first entry with the number; none for 0 or a number no entry has.
  const OperatorEntry* Find(int number) const;

  friend bool operator==(const OperatorList&, const OperatorList&) = default;
};

// Reads the 40 pairs, then takes the file out of the station's file log. A file
// that ends early leaves the remaining entries unused. Fails, with *list unchanged,
// when the file cannot be read or a number is not a whole number from -32768 to
// 32767 (the message names the entry).
platform::Status ReadOperatorList(const std::string& path, OperatorList* list);
// Writes the whole file at once. Fails, writing nothing, on a name holding a quote
// or a line end.
platform::Status WriteOperatorList(const std::string& path, const OperatorList& list);

}  // namespace data

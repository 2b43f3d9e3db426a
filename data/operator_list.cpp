/*
 * Loads and saves the fixed table of operator names and numbers as text, and finds an entry by its
 * number. Reading fills a local list, which replaces the caller's only after the loop ends without
 * a bad number. Writing builds the whole text in memory first, so a refused name is found before
 * the file is touched.
 */
#include "data/operator_list.h"

#include <charconv>
#include <limits>

#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "services/network.h"
#include "services/text.h"

namespace data {
namespace {

bool ParseNumber(const std::string& item, int16_t* number) {
  std::string text = services::TrimBlanks(item);
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  int value = 0;
  // from_chars takes no leading plus sign, hence the erase above. It stops at the first non-digit,
  // so "12a" gives 12 with end short of the text's end and is refused; 40000 fits an int and fails
  // the range test instead of being cut to 16 bits.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  *number = static_cast<int16_t>(value);
  return true;
}

}  // namespace

const OperatorEntry* OperatorList::Find(int number) const {
  // Unused entries hold 0, so the loop would otherwise return the first of them.
  if (number == 0) return nullptr;
  for (const OperatorEntry& entry : entries) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

platform::Status ReadOperatorList(const std::string& path, OperatorList* list) {
  platform::TextReader reader;
  platform::Status status = reader.Open(path);
  if (!status.ok()) return status;
  services::TakeFileOutOfLog(path);
  OperatorList read;
  for (int i = 0; i < kOperatorCount; ++i) {
    OperatorEntry& entry = read.entries[static_cast<size_t>(i)];
    std::string number;
    if (!reader.Next(&entry.name) || !reader.Next(&number)) {
      // The name may already be stored when its number is missing; the reset drops that half-read
      // pair.
      entry = OperatorEntry{};
      break;
    }
    if (!ParseNumber(number, &entry.number)) {
      return platform::Status::Error("File " + platform::ShownPath(path) +
                                     ": the number of operator entry " + std::to_string(i + 1) +
                                     " is not a whole number: " + number);
    }
  }
  *list = std::move(read);
  return platform::Status::Ok();
}

platform::Status WriteOperatorList(const std::string& path, const OperatorList& list) {
  std::string text;
  for (const OperatorEntry& entry : list.entries) {
    // Names are written between quotes with no escaping, so these characters would end the item
    // early when read back.
    if (entry.name.find_first_of("\"\r\n") != std::string::npos) {
      return platform::Status::Error("An operator name may not hold a quote or a line end: " +
                                     entry.name);
    }
    text += "\"" + entry.name + "\"," + std::to_string(entry.number) + "\r\n";
  }
  return platform::WriteWholeFile(path, text);
}

}  // namespace data

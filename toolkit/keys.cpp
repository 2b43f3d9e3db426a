#include "toolkit/keys.h"

#include <algorithm>
#include <charconv>

#include "platform/files/files.h"
#include "platform/program/program.h"
#include "services/network.h"
#include "toolkit/toolkit_state.h"

namespace toolkit {

namespace {

// Limits a key file of this suite never comes near; past them the file is damaged.
constexpr int kMaxTables = 99;
constexpr int kMaxEntries = 255;

const char kUndefinedTable[] = " TABLE STRING REFERS TO UNDEFINED TABLE";

// The comparison form of a code text: right-aligned in 3 characters with blanks;
// a longer code keeps its last 3 characters.
std::string Aligned(std::string_view code) {
  if (code.size() >= 3) return std::string(code.substr(code.size() - 3));
  return std::string(3 - code.size(), ' ') + std::string(code);
}

class KeyFileReader {
 public:
  KeyFileReader(std::string_view file_name, platform::TextReader& reader)
      : file_name_(file_name), reader_(reader) {}

  // The conversion has to use up the whole item, so an empty one or "12x" ends the program just as
  // a value outside low to high does.
  int Number(const char* what, int low, int high) {
    std::string item = Text(what);
    int value = 0;
    auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (error != std::errc() || end != item.data() + item.size() || value < low || value > high) {
      Damaged(std::string(what) + " \"" + item + "\" is not a number from " + std::to_string(low) +
              " to " + std::to_string(high));
    }
    return value;
  }

  std::string Text(const char* what) {
    std::string item;
    // Counted before the read, so the message gives the number, from 1, of the item that is bad or
    // absent.
    ++items_;
    if (!reader_.Next(&item)) Damaged(std::string("it ends before ") + what);
    return item;
  }

 private:
  [[noreturn]] void Damaged(const std::string& detail) {
    platform::FatalError("The key file " + file_name_ + " is damaged (item " +
                         std::to_string(items_) + "): " + detail);
  }

  std::string file_name_;
  platform::TextReader& reader_;
  int items_ = 0;
};

}  // namespace

void LoadKeyTables(std::string_view file_name) {
  platform::TextReader text;
  platform::Status opened = text.Open(file_name);
  if (!opened.ok()) platform::FatalError(opened.message());  // it names the file
  ReadKeyTables(file_name, text);
  services::TakeFileOutOfLog(std::string(file_name));
}

void ReadKeyTables(std::string_view file_name, platform::TextReader& text) {
  KeyFileReader reader(file_name, text);
  int count = reader.Number("the number of tables", 0, kMaxTables);
  std::vector<int> sizes(count + 2, 0);
  for (int t = 1; t <= count; ++t) sizes[t] = reader.Number("an entry count", 0, kMaxEntries);
  int largest = *std::max_element(sizes.begin(), sizes.end());

  std::vector<std::vector<KeyEntry>> tables(count + 2, std::vector<KeyEntry>(largest + 2));
  for (int t = 1; t <= count; ++t) {
    for (int e = 1; e <= sizes[t]; ++e) {
      tables[t][e].code = reader.Text("a key code");
      tables[t][e].name = reader.Text("a key name");
    }
    std::stable_sort(
        tables[t].begin() + 1, tables[t].begin() + 1 + sizes[t],
        [](const KeyEntry& a, const KeyEntry& b) { return Aligned(a.code) < Aligned(b.code); });
  }

  KeyTables& loaded = Toolkit().key_tables;
  loaded.count = count;
  loaded.sizes = std::move(sizes);
  loaded.entries = std::move(tables);
}

// Mask "1004" tries table 1, then table 4. If the mask enables no table, name keeps its old value,
// so go by the result.
bool TranslateKey(std::string_view mask, std::string_view code, std::string& name) {
  for (size_t c = 0; c < mask.size(); ++c) {
    if (mask[c] != '0' && LookupKeyTable(code, name, static_cast<int>(c) + 1)) return true;
  }
  return false;
}

bool LookupKeyTable(std::string_view code, std::string& name, int table) {
  const KeyTables& tables = Toolkit().key_tables;
  if (table > tables.count) platform::FatalError(kUndefinedTable);
  name.clear();
  if (table < 1) return false;
  std::string wanted = Aligned(code);
  int lo = 1;
  int hi = tables.sizes[table];
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    std::string key = Aligned(tables.entries[table][mid].code);
    if (wanted == key) {
      name = tables.entries[table][mid].name;
      return true;
    }
    if (wanted < key) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return false;
}

std::string KeyFileText(const std::vector<std::vector<KeyEntry>>& tables) {
  std::string text = std::to_string(tables.size()) + "\r\n";
  for (size_t t = 0; t < tables.size(); ++t) {
    text += std::to_string(tables[t].size()) + (t + 1 < tables.size() ? "," : "\r\n");
  }
  for (const auto& table : tables) {
    for (const KeyEntry& entry : table) text += entry.code + "," + entry.name + "\r\n";
  }
  return text;
}

}  // namespace toolkit

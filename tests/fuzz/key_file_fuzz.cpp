// Fuzzes the reader of the key file "ZB3.MAS", in memory: the input is the file's
// text. It is read in full, or the program stops with one message naming the file;
// tables that read are in lookup order, and every key of every table is found
// there by its code.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/store_format.h"
#include "platform/files/files.h"
#include "tests/fuzz/fuzz_program.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit_state.h"

namespace {

// The order of the lookups: code texts right-aligned in 3 characters.
std::string Aligned(const std::string& code) {
  return code.size() >= 3 ? code.substr(code.size() - 3) : std::string(3 - code.size(), ' ') + code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TextReader reader;
  reader.Assign(std::string(reinterpret_cast<const char*>(data), size));
  std::optional<std::string> stop =
      fuzz::StopMessage([&] { toolkit::ReadKeyTables(data::store::kKeyFile, reader); });
  if (stop) {
    fuzz::ExpectPrefix(*stop, "The key file ZB3.MAS is damaged");
    return 0;
  }
  const toolkit::KeyTables& tables = toolkit::Toolkit().key_tables;
  int count = tables.count;
  if (static_cast<int>(tables.sizes.size()) != count + 2 ||
      static_cast<int>(tables.entries.size()) != count + 2) {
    std::abort();
  }
  for (int t = 1; t <= count; ++t) {
    for (int e = 1; e <= tables.sizes[t]; ++e) {
      const toolkit::KeyEntry& entry = tables.entries[t][e];
      if (e > 1 && Aligned(tables.entries[t][e - 1].code) > Aligned(entry.code)) std::abort();
      std::string name;
      if (!toolkit::LookupKeyTable(entry.code, name, t)) std::abort();
    }
  }
  return 0;
}

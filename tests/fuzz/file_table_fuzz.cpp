// Fuzzes the reader of the file table "Zb1.Mas", in memory: the input is the file's
// text. It is read in full, or start-up stops with one message naming the file; a
// table that reads names usable files on drive letters in every entry in use, and
// every entry resolves to its paths.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/store_format.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "tests/fuzz/fuzz_program.h"

namespace {

bool IsDriveLetter(const std::string& item) {
  return item.size() == 1 && std::isalpha(static_cast<unsigned char>(item[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startup::FileTableContents table;
  platform::TextReader reader;
  reader.Assign(std::string(reinterpret_cast<const char*>(data), size));
  bool with_titles = size > 0 && data[0] % 2 == 0;
  std::optional<std::string> stop = fuzz::StopMessage(
      [&] { startup::ReadFileTable(data::store::kFileTableFile, reader, with_titles, table); });
  if (stop) {
    fuzz::ExpectPrefix(*stop, "File Zb1.Mas: ");
    return 0;
  }
  for (int entry = 0; entry < startup::kFileTableEntries; ++entry) {
    data::FileLocation file = startup::ResolveFile(table, entry);
    startup::ResolveWorkFiles(table, entry);
    if (entry < 1 || entry > startup::kFileCount) continue;
    const std::string& name = table[startup::kFileName][entry];
    if (services::TrimBlanks(name).empty()) continue;
    if (!platform::IsUsableFileName(name) || !IsDriveLetter(table[startup::kDataDrive][entry]) ||
        (!file.index_path.empty() && !IsDriveLetter(table[startup::kIndexDrive][entry]))) {
      std::abort();
    }
  }
  return 0;
}

// Fuzzes everything that walks an index on its files: the input stands for an index
// (index_input.h), written to the scratch directory. Checking it, listing it and
// running every kind of command on it must never crash or hang; a command that
// fails with the read error must leave both files as they were; and commands on an
// index that passed the check must leave it passing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/fuzz/fuzz_store.h"
#include "tests/fuzz/index_input.h"

namespace kit = data::indexkit;

namespace {

// Commands on the records fuzz_seed makes: record n has the key "a" + n - 1 under
// every key number.
std::vector<std::string> Commands(int key_count) {
  auto keys = [key_count](const std::string& key) {
    return key_count == 1 ? key : key + "\\" + key;
  };
  return {"G\\1\\1\\b",
          "G\\" + std::to_string(key_count) + "\\1\\",
          "F\\1\\1",
          "L\\1\\1",
          "N\\1",
          "A\\1\\3\\1\\c",
          "I\\1\\" + keys("b"),
          "D\\1\\Y\\1\\" + keys("a"),
          "D\\2\\Y\\1\\" + keys("b"),
          "R\\1\\3\\1\\c\\q",
          "N\\1",
          "I\\1\\" + keys("m"),
          "D\\4\\N\\1\\" + keys("d"),
          "I\\1\\" + keys("zz"),
          "L\\1\\1"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::IndexFiles files;
  if (!fuzz::DecodeIndexInput(data, size, &files)) return 0;
  const std::string index_path = fuzz::InScratch("FUZZ.IDX");
  const std::string map_path = fuzz::InScratch("FUZZ.MAP");
  fuzz::WriteFile(index_path, files.index);
  fuzz::WriteFile(map_path, files.map);
  bool sound = kit::CheckIndex("C:FUZZ.IDX").ok();
  std::vector<kit::DumpEntry> entries;
  kit::DumpIndex("C:FUZZ.IDX", &entries);

  kit::ResetKit();
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand("O\\C:FUZZ.IDX\\1", status, record, offset);
  if (status == kit::kOk) {
    for (const std::string& command : Commands(files.header.key_count)) {
      std::string index_before = fuzz::ReadFile(index_path);
      std::string map_before = fuzz::ReadFile(map_path);
      kit::RunCommand(command, status, record, offset);
      if (status == kit::kReadError &&
          (fuzz::ReadFile(index_path) != index_before || fuzz::ReadFile(map_path) != map_before)) {
        std::abort();
      }
      if (sound && status == kit::kReadError) std::abort();
    }
  }
  kit::ResetKit();
  if (sound && !kit::CheckIndex("C:FUZZ.IDX").ok()) std::abort();
  return 0;
}

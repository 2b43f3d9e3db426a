// Fuzzes the rebuild of a damaged index: the input stands for an index
// (index_input.h), damaged in any way. The rebuild (in memory) must never crash or
// hang; the index it makes must pass the check (on files, in the scratch directory)
// and hold the records it says it kept; and rebuilding that index again must give
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/indexkit/checker.h"
#include "data/indexkit/repair.h"
#include "tests/fuzz/fuzz_store.h"
#include "tests/fuzz/index_input.h"

namespace kit = data::indexkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::IndexFiles files;
  if (!fuzz::DecodeIndexInput(data, size, &files)) return 0;
  kit::RepairReport report;
  std::string index;
  std::string map;
  // The input's map header always says the shape of the index.
  if (!kit::RebuildIndexBytes(files.index, files.map, &index, &map, &report).ok()) std::abort();
  fuzz::WriteFile(fuzz::InScratch("FUZZ.IDX"), index);
  fuzz::WriteFile(fuzz::InScratch("FUZZ.MAP"), map);
  kit::CheckReport check;
  kit::CheckIndex("C:FUZZ.IDX", &check);
  if (!check.ok() || check.records != report.records) std::abort();
  std::string again_index;
  std::string again_map;
  if (!kit::RebuildIndexBytes(index, map, &again_index, &again_map, &report).ok() ||
      again_index != index || again_map != map) {
    std::abort();
  }
  return 0;
}

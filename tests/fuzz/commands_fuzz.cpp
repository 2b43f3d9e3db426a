// Fuzzes the commands behind the command texts: the input is a list of command
// texts, one per line, run against a new, sound index (on files: the kit keeps its
// indexes nowhere else). Whatever they are, no command may crash or hang, and the
// index must still pass the check afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/fuzz/fuzz_store.h"

namespace kit = data::indexkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ScratchDirectory();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  kit::ResetKit();
  int key_length = size > 0 ? 1 + data[0] % 12 : 4;
  if (!kit::CreateIndex("C:FUZZ.IDX", key_length, 2, 'A').ok()) std::abort();
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand("O\\C:FUZZ.IDX\\1", status, record, offset);
  if (status != kit::kOk) std::abort();
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    std::string_view line = input.substr(start, end == std::string_view::npos ? end : end - start);
    // Opening other files is not the commands' business and could reach any file.
    if (!line.empty() && line[0] != 'O') kit::RunCommand(line, status, record, offset);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  kit::ResetKit();
  if (!kit::CheckIndex("C:FUZZ.IDX").ok()) std::abort();
  return 0;
}

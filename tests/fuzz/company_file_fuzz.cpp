// Fuzzes the reader of the company file "ZbB1.MAS", in memory: the input is the
// file's text. It is read in full, or start-up stops with one message naming the
// file.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "services/station_settings.h"
#include "startup/startup.h"
#include "tests/fuzz/fuzz_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  services::StationSettingList settings;
  platform::TextReader reader;
  reader.Assign(std::string(reinterpret_cast<const char*>(data), size));
  std::optional<std::string> stop =
      fuzz::StopMessage([&] { startup::ReadCompanyFile(reader, settings); });
  if (stop) fuzz::ExpectPrefix(*stop, "File ZbB1.MAS: needs 8 items");
  return 0;
}

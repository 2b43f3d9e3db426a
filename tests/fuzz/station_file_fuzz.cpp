// Fuzzes the reader of the station file "Zb2.Mas", in memory: the first input byte
// picks the machine's connection number (0: no network), the rest is the file's
// bytes. The file is read in full, or start-up stops: with one message naming the
// file, one naming the setting of a connection past the last station a store can
// have, or with the station number above the number of stations. A file that reads
// gives a number of stations from 1 to 20, a station number within it and six
// two-digit device codes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/bcd_real.h"
#include "services/station_settings.h"
#include "startup/startup.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/fuzz/fuzz_store.h"

namespace {

constexpr int kMostConnections = 24;  // a few beyond the 20 stations

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The marker file "Zb5.Mas" is looked for on the current drive: the empty scratch
  // directory, never the fuzzer's own current directory.
  fuzz::ScratchDirectory();
  int connection = data[0] % (kMostConnections + 1);
  if (connection == 0) {
    unsetenv("ZEB_STATION");
  } else {
    setenv("ZEB_STATION", std::to_string(connection).c_str(), 1);
  }
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  services::StationSettingList settings;
  std::optional<std::string> stop =
      fuzz::StopMessage([&] { startup::ReadStationFile(bytes, settings); });
  if (stop) {
    // The one stop without a message of its own: "ERROR STATION # n > count".
    if (stop->empty()) return 0;
    const std::string past_any_store =
        "Setting ZEB_STATION=" + std::to_string(connection) + " is not one of this store's";
    if (connection > 20 && stop->rfind(past_any_store, 0) == 0) return 0;
    fuzz::ExpectPrefix(*stop, "File Zb2.Mas: ");
    return 0;
  }
  base::BcdReal stations = base::BcdReal::Parse(settings[services::kStationCount]);
  int station = std::atoi(settings[services::kStationNumber].c_str());
  if (stations < 1 || stations > 20 || station < 1 ||
      base::BcdReal(static_cast<long long>(station)) > stations ||
      settings[services::kStationNumber].size() != 2 ||
      settings[services::kDeviceCodes].size() != 12 ||
      settings[services::kDeviceCodes].find_first_not_of("0123456789") != std::string::npos) {
    std::abort();
  }
  return 0;
}

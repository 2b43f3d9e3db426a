/*
 * Reads the station number from its settings text: atoi skips the leading blank of " 7", and empty
 * text gives 0.
 */
#include "services/station_settings.h"

#include <cstdlib>

namespace services {

int StationNumber(const StationSettingList& settings) {
  return std::atoi(settings[kStationNumber].c_str());
}

}  // namespace services

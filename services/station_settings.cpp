/*
 * Holds the shared station settings and reads the station number, 0 while empty.
 */
#include "services/station_settings.h"

#include <cstdlib>

namespace services {

std::array<std::string, kStationSettingCount> StationSettings;

int StationNumber() {
  return std::atoi(StationSettings[kStationNumber].c_str());
}

}  // namespace services

/*
 * Holds the one shared array of setting texts, initially empty.
 */
#include "startup/station_settings.h"

namespace startup {

std::array<std::string, kStationSettingCount> StationSettings;

}  // namespace startup

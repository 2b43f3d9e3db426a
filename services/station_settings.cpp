#include "services/station_settings.h"

namespace services {

std::array<std::string, kStationSettingCount> StationSettings;

}  // namespace services

/*
 * Clears the screen and centres the store heading on row 1 and the program with its station number
 * on row 10.
 */
#include "startup/program_banner.h"

#include "startup/station_settings.h"
#include "toolkit/screen.h"

namespace startup {

void ShowProgramBanner(const std::string& program) {
  toolkit::ClearToEnd(1, 1);
  toolkit::PrintCentered(1, " " + StationSettings[kStoreHeading] + " ", 2);
  toolkit::PrintCentered(10, program + " on station " + StationSettings[kStationNumber], 1);
  toolkit::SetColor(0);
  toolkit::PrintAt(12, 1, "");
}

}  // namespace startup

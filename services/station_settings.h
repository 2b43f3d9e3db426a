// The settings of the station, filled once by start-up (RunStartup) from the
// configuration files into the program's state (startup/program_state.h) and read
// by every screen afterwards.
//
// StationSettings items: 0 last company line, 1 store heading, 2 and 3 company lines,
// 4 company default for new customers, 5 city/state/postal code line, 6 number of
// network stations, 7 station number (two characters, right-justified: " 1".."20"),
// 8 device codes (six two-digit numbers run together), 10 manager password,
// 11 comptroller password, 12 version text (menu only). 9 and 13..16 stay empty.
#pragma once

#include <array>
#include <string>

namespace services {

constexpr int kStationSettingCount = 17;
using StationSettingList = std::array<std::string, kStationSettingCount>;

// The station number of item 7 as a number: 1..20, or 0 before start-up has set it.
int StationNumber(const StationSettingList& settings);

// Item numbers of StationSettings that code refers to by name.
enum StationItem {
  kLastCompanyLine = 0,
  kStoreHeading = 1,
  kCompanyLine2 = 2,
  kCompanyLine3 = 3,
  kCompanyDefault = 4,
  kCityLine = 5,
  kStationCount = 6,
  kStationNumber = 7,
  kDeviceCodes = 8,
  kManagerPassword = 10,
  kComptrollerPassword = 11,
  kVersionText = 12,
};

}  // namespace services

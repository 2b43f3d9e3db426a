// zeb-station: starts a counter station: checks the store and the station number
// and runs the menu E$ZEB in the store as that station. When the station's
// programs end on an error, their message stays on the terminal until a key is
// pressed, so that a station started at login never just vanishes.
//
//   zeb-station --store DIR --station N
//   zeb-station              as a kiosk account's login shell: the store and the
//                            station of the account from the stations file
//                            (/etc/zeb/stations, or ZEB_STATIONS_FILE): lines of
//                            ACCOUNT DIR N; # starts a comment
//
// The name holds no "$", so that it can be a login shell, a systemd ExecStart= or a
// getty's login program without quoting.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "data/store_format.h"
#include "platform/files/files.h"
#include "platform/files/tool_directory.h"
#include "platform/locks/program_lock.h"
#include "platform/program/program.h"
#include "platform/program/station_launch.h"
#include "platform/program/system_log.h"
#include "platform/settings/version.h"

namespace {

constexpr const char kUsage[] = "usage: zeb-station --store DIR --station N\n";
constexpr const char kOptionsHelp[] =
    "Starts the counter station N of the store in DIR: checks that DIR holds a store\n"
    "and that N is one of its stations, then runs the menu E$ZEB there. When the\n"
    "station ends on an error, its message stays until a key is pressed.\n"
    "Without options (a kiosk account's login shell) the account's line of the\n"
    "stations file gives DIR and N: /etc/zeb/stations, or the file ZEB_STATIONS_FILE\n"
    "names; each line reads ACCOUNT DIR N.\n"
    "  --store DIR     the store directory\n"
    "  --station N     the station number, 1 to the store's number of stations\n"
    "  --version, --help\n";
constexpr const char kStationsFile[] = "/etc/zeb/stations";
// From where the launcher is installed (bin) to where the programs are.
constexpr const char kProgramsFromLauncher[] = ZEB_PROGRAMS_FROM_LAUNCHER;

struct Station {
  std::string store;
  int number = 0;
};

// Ends the launcher with the message, which stays until a key is pressed.
[[noreturn]] void Stop(const std::string& message) {
  std::fprintf(stderr, "zeb-station: %s\n", message.c_str());
  platform::LogEvent(platform::LogLevel::kError, message);
  platform::WaitForKey("Press a key to close this station.");
  std::exit(1);
}

bool ToStation(const std::string& text, int* number) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *number = std::atoi(text.c_str());
  return true;
}

// The account's line of the stations file.
Station StationOfAccount(const std::string& account) {
  const char* named = std::getenv("ZEB_STATIONS_FILE");
  std::string path = named != nullptr && *named != '\0' ? named : kStationsFile;
  std::ifstream file(path);
  if (!file) Stop("Cannot read the stations file " + path + ": start with --store DIR --station N");
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string who, store, number;
    if (!(words >> who >> store >> number) || who != account) continue;
    Station station{store, 0};
    if (!ToStation(number, &station.number)) {
      Stop("The stations file " + path + " gives " + account + " the station \"" + number +
           "\", which is not a number from 1 to " + std::to_string(data::store::kMostStations));
    }
    return station;
  }
  Stop("The stations file " + path + " has no line for the account " + account +
       " (ACCOUNT DIR N)");
}

// The store's number of stations (record 1 of the station file), and whether it is
// a store of one machine; stops, saying why, when DIR holds no store.
void CheckStore(const Station& station) {
  platform::Status entered = platform::EnterStoreDirectory(station.store, false);
  if (!entered.ok()) Stop(entered.message());
  platform::SetLogStore(station.store);
  platform::SetLogStation(station.number);
  for (const char* name : {data::store::kFileTableFile, data::store::kStationFile}) {
    if (!platform::FileExists(name)) {
      Stop(station.store + " holds no store: its file " + std::string(name) +
           " is missing (zeb-setup DIR makes a store)");
    }
  }
  std::string bytes;
  platform::Status read = platform::ReadWholeFile(data::store::kStationFile, &bytes);
  if (!read.ok()) Stop(read.message());
  int stations = std::atoi(bytes.substr(0, bytes.find(',')).c_str());
  if (stations < 1 || stations > data::store::kMostStations) {
    Stop("The station file " + std::string(data::store::kStationFile) + " of " + station.store +
         " does not give the number of stations");
  }
  bool single = platform::FileExists(data::store::kSingleMachineMarker);
  int most = single ? 1 : stations;
  if (station.number < 1 || station.number > most) {
    Stop("Station " + std::to_string(station.number) + " is not one of the stations of " +
         station.store + " (1 to " + std::to_string(most) +
         (single ? ", a store of one machine" : "") + ")");
  }
}

std::string MenuProgram() {
  std::string path;
  for (const std::string& directory :
       {platform::ProgramDirectory(), platform::ProgramDirectory() + "/" + kProgramsFromLauncher}) {
    platform::SetProgramDirectory(directory);
    if (platform::FindProgram("E$ZEB", &path)) return path;
  }
  Stop("The menu E$ZEB is not installed beside " + platform::ProgramDirectory());
}

}  // namespace

int main(int argc, char** argv) {
  // A login shell is started as "-zeb-station"; one given a command to run (ssh
  // host command, su -c) runs nothing but the station.
  bool login_shell = argv[0] != nullptr && argv[0][0] == '-';
  Station station;
  enum { kStore = 's', kStation = 'n', kVersion = 256, kHelp };
  static const option kOptions[] = {{"store", required_argument, nullptr, kStore},
                                    {"station", required_argument, nullptr, kStation},
                                    {"version", no_argument, nullptr, kVersion},
                                    {"help", no_argument, nullptr, kHelp},
                                    {nullptr, 0, nullptr, 0}};
  int chosen = 0;
  bool named = false;
  while (!login_shell && (chosen = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    switch (chosen) {
      case kStore:
        station.store = optarg;
        break;
      case kStation:
        if (!ToStation(optarg, &station.number)) {
          std::fprintf(stderr, "zeb-station: --station needs a number from 1 to %d\n",
                       data::store::kMostStations);
          return 2;
        }
        break;
      case kVersion:
        return platform::PrintVersion("zeb-station");
      case kHelp:
        return platform::PrintHelp(std::string(kUsage) + kOptionsHelp);
      default:
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    named = true;
  }
  if (login_shell || (!named && argc == 1)) {
    station = StationOfAccount(platform::AccountName());
  } else if (optind != argc || station.store.empty() || station.number == 0) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  CheckStore(station);
  std::string menu = MenuProgram();
  int status = 0;
  platform::Status started =
      platform::RunStationProgram(menu, platform::AbsolutePath("."), station.number, &status);
  if (!started.ok()) Stop(started.message());
  if (status != 0) {
    platform::WaitForKey("Station " + std::to_string(station.number) + " stopped (status " +
                         std::to_string(status) + "). Press a key to close it.");
  }
  return status;
}

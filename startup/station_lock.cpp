/*
 * Turns the station settings into a claim on one station number, and later tells whether that
 * claim still stands. The claim settles the number first, then points the log at the store
 * directory and station, and only then asks for the lock, whose outcome decides between returning
 * and ending the program. The later check works on the lock this process holds, so it relies on
 * the claim having run before it.
 */
#include "startup/station_lock.h"

#include "base/bcd_real.h"
#include "platform/files/dos_path.h"
#include "platform/locks/program_lock.h"
#include "platform/program/system_log.h"
#include "services/network.h"
#include "services/station_settings.h"
#include "services/text.h"
#include "startup/startup.h"

namespace startup {

void ClaimStation(const services::StationSettingList& settings, bool single_machine) {
  // Without a number every station of the store would be station 1, and without the
  // network none of them takes a record lock: two could change one record at once.
  base::BcdReal stations = base::BcdReal::Parse(settings[services::kStationCount]);
  // With a count of 3 and no connection number the program stops here; with a count of 1 it goes
  // on.
  if (!single_machine && services::ConnectionNumber() == 0 && stations > 1) {
    std::string count = services::TrimBlanks(settings[services::kStationCount]);
    StartupStop("This store has " + count + " stations: set ZEB_STATION to this station's " +
                "number (1 to " + count + "), for example ZEB_STATION=2, or start it with " +
                "zeb-station --store DIR --station N. A store of one machine only is made " +
                "with zeb-setup --single.");
  }
  int station = services::StationNumber(settings);
  std::string name = "station " + std::to_string(station);
  std::string directory;
  // Without a directory for the current drive, log and lock folder fall back to the current
  // directory.
  if (!platform::DriveDirectory(platform::CurrentDrive(), &directory).ok()) directory = ".";
  // Store and station are set before the first event below is logged.
  platform::SetLogStore(directory);
  platform::SetLogStation(station);
  platform::ProgramLockOutcome outcome;
  platform::ProgramLockNote holder;
  platform::Status asked = platform::HoldProgramLock(
      directory + "/.locks", platform::StationLockName(station), name, &outcome, &holder);
  // A failed status means the lock could not be asked for; a lock held elsewhere comes back as ok
  // with the outcome kRefused.
  if (!asked.ok()) {
    platform::LogEvent(platform::LogLevel::kWarning,
                       name + " runs without its station lock: " + asked.message());
    return;
  }
  if (outcome == platform::ProgramLockOutcome::kTaken) {
    platform::LogEvent(platform::LogLevel::kNotice, name + " started");
  }
  if (outcome != platform::ProgramLockOutcome::kRefused) return;
  // The note reads "station 3: host ..., process ..., ...".
  size_t colon = holder.text.find(": ");
  // The first ": " ends the station's name: in "station 3: host A" it is at 9, so the text from 11
  // gives "on host A".
  std::string who =
      colon == std::string::npos ? "by another process" : "on " + holder.text.substr(colon + 2);
  std::string message = "Station " + std::to_string(station) + " is already in use " + who +
                        ". Each station runs on one terminal at a time: start this one with a " +
                        "station number of its own (ZEB_STATION).";
  StartupStop(message);
}

// The detailed cause goes to the log only; the caller gets a text fit for the operator. The number
// passed in serves that text, not the check.
platform::Status VerifyStation(int station) {
  platform::Status held = platform::VerifyProgramLock();
  if (held.ok()) return held;
  platform::LogEvent(platform::LogLevel::kError, "station lock lost: " + held.message());
  return platform::Status::Lost(
      "The connection to the file server was lost, and with it the lock of station " +
      std::to_string(station) +
      ": another terminal may have started as this station. Leave every program of this "
      "station and start it again.");
}

}  // namespace startup

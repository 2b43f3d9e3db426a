// One station number, one running station: each program of the suite holds its
// station's lock (the file "station.N" in the lock folder of the store directory)
// from start-up to its end, handing it on to the program it starts. A second
// process that starts as a station already running is stopped before its first
// screen, the message naming the station and who holds it (host, process, user,
// program, as that holder wrote them down).
#pragma once

#include "platform/status.h"
#include "services/station_settings.h"

namespace startup {

// Takes the lock of the station the settings name, or ends the program as the start-up stops do;
// first it ends a program started without ZEB_STATION on a store of several stations that is not
// marked as one machine's (Zb5.Mas: single_machine, as the caller found it), saying how to name
// the station. A store where no lock can be asked for at all (read-only media) runs without it:
// nothing can be changed there for two stations to lose.
void ClaimStation(const services::StationSettingList& settings, bool single_machine);

// Before a write of the station's own (its chain request): whether the station's
// lock is still held (platform::VerifyProgramLock). One lost with the connection to
// the file server fails saying so and what to do, since another terminal may have
// started as this station meanwhile.
platform::Status VerifyStation(int station);

}  // namespace startup

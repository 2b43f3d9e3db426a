// A lock held for the whole life of a program, and kept across the hops from one
// program of the suite to the next: the station number a station runs as. It is an
// open-file-description lock (F_OFD_SETLK) on a lock file, on a descriptor that the
// suite's own program starts (ReplaceProgram) hand on to the program they start and
// that no other process started from here gets (a printer command): the lock then
// lasts as long as the station's chain of programs and ends, by the kernel, when
// the last of them dies.
//
// The holder writes a note into the lock file (its host, process, user and program)
// while it holds the lock, so that a process of any account that is refused the lock
// can say who holds it; the note of a file nobody holds means nothing.
#pragma once

#include <string>

#include "platform/status.h"

namespace platform {

// What a lock file's note says of its holder: "station 3: host counter1, process
// 4711, user clerk1, E$ZEB", cut to one line of printable characters.
struct ProgramLockNote {
  std::string text;
  std::string host;
  int pid = 0;
};

enum class ProgramLockOutcome {
  kTaken,    // free until now: this program is the first of its chain to hold it
  kKept,     // held already, by this program or by the one that started it
  kRefused,  // another process holds it
};

// Takes the lock on the file name in folder (made when missing), or finds that
// this process holds it already. Once held, the lock file's note becomes "LABEL:
// host H, process P, user U, PROGRAM". Refused: *holder is the holder's note. A
// lock that cannot be asked for at all fails, saying why. The lock this process
// held before under another name is given up.
Status HoldProgramLock(const std::string& folder, const std::string& name, const std::string& label,
                       ProgramLockOutcome* outcome, ProgramLockNote* holder);
// Before a write the program lock guards: whether this process still holds it,
// asked without taking it again, on its own descriptor (a descriptor the file
// server gave up fails) and through a fresh open of the lock file, which must be
// refused it. Fails with Status::Kind::kLost, naming the file and the reason, when it
// is no longer held; succeeds when this process holds no program lock at all.
Status VerifyProgramLock();
// Gives up the program lock this process holds (a test's next store).
void ReleaseProgramLock();
// Whether this process holds a program lock.
bool HoldsProgramLock();

// The file name of a station's lock in the store's lock folder ("station.3").
std::string StationLockName(int station);

// The note of a lock file that some process holds now; false when nobody holds it
// or it cannot be read.
bool HeldLockNote(const std::string& path, ProgramLockNote* note);

// The program lock's descriptor is handed on (true) to the program about to be
// started in this process's place, or no longer (false: the start failed).
void HandOnProgramLock(bool hand_on);

// This machine's name as the notes give it.
std::string HostName();
// The running program's file name (E$ZEB, zeb-backup).
std::string ProgramName();
// The name of the account the program runs as.
std::string AccountName();

}  // namespace platform

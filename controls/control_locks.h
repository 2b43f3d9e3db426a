// The locks that keep the stations of one store apart in the control settings
// editor, on logical records of the network layer (services/network.h):
//
// - A settings file (A/R control, retail control) stands for record 1 of itself.
//   It is locked for the whole edit, before anything is read, and refused at once
//   to a second station; nothing waits for it.
// - The transaction lock stands for record 0 of the department file, which by the
//   suite's convention is the whole file. A station holds it while a listing of
//   the review is on its screen; a second station choosing a listing waits for
//   it without limit. The wait blocks in the lock itself, so it uses no processor
//   time, and goes on by itself the moment the holder releases the lock, leaves
//   or dies.
//
// A lock that cannot be asked for at all (a read-only store, a file system that
// keeps no locks) is not another station's: it fails with a message that names the
// file and the reason, nothing held, and the screen goes back as Esc would take it.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

namespace controls {

// Locks a settings file for an edit. *granted false, with nothing held, when
// another station has it; a failed status when it cannot be locked at all.
platform::Status LockSettingsFile(const std::string& path, bool* granted);
// Before the edit is written: whether the settings file's lock is still held
// (services::VerifyLoggedSet). A lock lost with the connection to the file server
// fails with what to do: the other station's change stands, and only a new edit
// shows it.
platform::Status VerifySettingsFile();
// Releases every lock of the edit and takes the file out of the station's log.
void ReleaseSettingsFile(const std::string& path);

// Takes the transaction lock of the department file at department_path, waiting
// as long as another station holds it. Before a wait, and only then, on_wait is
// called once (to say so on the screen). Fails, with nothing held, when the lock
// cannot be asked for at all.
platform::Status LockTransactions(const std::string& department_path,
                                  const std::function<void()>& on_wait);
void ReleaseTransactions(const std::string& department_path);

}  // namespace controls

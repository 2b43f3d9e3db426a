// The wait for a file server that does not answer. A network client waits inside the
// system call itself (a GlusterFS client up to its ping timeout, 42 s; an NFS hard
// mount for as long as it takes), so a station whose server is gone just stops.
// Here the station says so: once the program has been inside one call on the store
// for kShowAfter, the status line (row 25) reads "Waiting for the file server..."
// and says whether Esc gives up; when the call returns the line is put back as it
// was.
//
// The calls of the file layer that may wait on a server mark themselves with a
// ServerCall (platform/files/server_calls.h), saying whether giving up there loses
// anything.
//
// Giving up ends the program: the call it is stuck in returns to no one but a
// fatal signal (FUSE requests and NFS hard mounts wait killably), and no caller
// above could go on with the call's answer missing. The screen's last state stays,
// the terminal is restored, the message says why (standard error and the system
// log too) and the process ends at once; its locks go with it, as a station's do
// when it is switched off, and nothing it had in hand was half written (a change in
// hand is rolled back by the next station through its journal).
//
// The watch runs only where the store lies on a file server (the current directory
// or a drive setting on NFS, SMB or FUSE), on a thread of its own, and looks only
// at the calls of the thread that started it (the program's). The keys typed while
// it waited that were not the Esc it looked for are the program's next keys
// (platform::KeepTypedAhead).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/files/server_calls.h"

namespace platform {

constexpr auto kShowAfter = std::chrono::milliseconds(1000);

// What the watch does besides the screen, for the tests: give_up replaces ending
// the program (it gets the message); shown is called each time the line has been
// put on the screen.
struct ServerWatchHooks {
  std::function<void(const std::string& message)> give_up;
  std::function<void()> shown;
};

// Starts the watch where the store lies on a file server (the program's outer
// routine does, once the terminal is in place); does nothing elsewhere.
void StartServerWatchForStore();
// Starts the watch whatever the store: for the thread that calls it.
void StartServerWatch(ServerWatchHooks hooks = {});
// Stops the watch and its thread (the tests do; a program's ends with it).
void StopServerWatch();

}  // namespace platform

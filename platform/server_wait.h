// The wait for a file server that does not answer. A network client waits inside the
// system call itself (a GlusterFS client up to its ping timeout, 42 s; an NFS hard
// mount for as long as it takes), so a station whose server is gone just stops.
// Here the station says so: once the program has been inside one call on the store
// for kShowAfter, the status line (row 25) reads "Waiting for the file server..."
// and says whether Esc gives up; when the call returns the line is put back as it
// was.
//
// The calls of this layer that may wait on a server mark themselves with a
// ServerCall for as long as they run, saying whether giving up there loses
// anything:
//   - kMayGiveUp: reads, opens, directory lookups, lock waits. Nothing is written
//     by them, so giving up loses nothing.
//   - kMustFinish: writes, flushes, truncations, renames and removals, a file opened
//     to be emptied. Esc is not offered while one runs (the line says it cannot be
//     interrupted); a change of several steps is completed, or rolled back by its
//     journal, as after a power cut.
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
// at the calls of the thread that started it (the program's). Elsewhere a
// ServerCall costs one load of a flag.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace platform {

constexpr auto kShowAfter = std::chrono::milliseconds(1000);

enum class ServerCallKind { kMayGiveUp, kMustFinish };

namespace server_wait_detail {
extern std::atomic<bool> watching;
void Enter(ServerCallKind kind);
void Leave(ServerCallKind kind);
}  // namespace server_wait_detail

// Marks one call of the platform layer that may wait on the file server.
class ServerCall {
 public:
  explicit ServerCall(ServerCallKind kind) : kind_(kind) {
    watched_ = server_wait_detail::watching.load(std::memory_order_relaxed);
    if (watched_) server_wait_detail::Enter(kind_);
  }
  ~ServerCall() {
    if (watched_) server_wait_detail::Leave(kind_);
  }
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

 private:
  ServerCallKind kind_;
  bool watched_;
};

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

// A key the watch read off the keyboard while a call waited and that was not the
// Esc it looked for: the program's next keys, in the order typed. False when none.
bool TakeKeyTypedWhileWaiting(int* code);
bool KeysTypedWhileWaiting();

}  // namespace platform

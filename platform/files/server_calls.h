// The calls of the file layer that may wait on a file server mark themselves with a
// ServerCall for as long as they run, saying whether giving up there loses anything
// (platform/program/server_wait.h watches them where the store lies on a file server):
//   - kMayGiveUp: reads, opens, directory lookups, lock waits. Nothing is written
//     by them, so giving up loses nothing.
//   - kMustFinish: writes, flushes, truncations, renames and removals, a file opened
//     to be emptied. Esc is not offered while one runs; a change of several steps is
//     completed, or rolled back by its journal, as after a power cut.
// Where nothing watches, a ServerCall costs one load of a flag.
#pragma once

#include <atomic>

namespace platform {

enum class ServerCallKind { kMayGiveUp, kMustFinish };

// What a watch is told of each marked call: the call's kind, on entering and leaving.
struct ServerCallWatcher {
  void (*enter)(ServerCallKind kind);
  void (*leave)(ServerCallKind kind);
};

namespace server_calls_detail {
extern std::atomic<const ServerCallWatcher*> watcher;
}  // namespace server_calls_detail

// Sets the watch told of the marked calls (null: none). The watcher outlives every
// call that may have seen it.
void WatchServerCalls(const ServerCallWatcher* watcher);

// Marks one call of the platform layer that may wait on the file server.
class ServerCall {
 public:
  explicit ServerCall(ServerCallKind kind)
      : kind_(kind), watcher_(server_calls_detail::watcher.load(std::memory_order_acquire)) {
    if (watcher_ != nullptr) watcher_->enter(kind_);
  }
  ~ServerCall() {
    if (watcher_ != nullptr) watcher_->leave(kind_);
  }
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

 private:
  ServerCallKind kind_;
  const ServerCallWatcher* watcher_;
};

}  // namespace platform

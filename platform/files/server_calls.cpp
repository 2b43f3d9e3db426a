/*
 * Holds the process's one watcher pointer; the release store here pairs with the acquire load in
 * ServerCall's constructor.
 */
#include "platform/files/server_calls.h"

namespace platform {

namespace server_calls_detail {
std::atomic<const ServerCallWatcher*> watcher{nullptr};
}  // namespace server_calls_detail

void WatchServerCalls(const ServerCallWatcher* watcher) {
  server_calls_detail::watcher.store(watcher, std::memory_order_release);
}

}  // namespace platform

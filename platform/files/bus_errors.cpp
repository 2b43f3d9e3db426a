/*
 * Puts a SIGBUS handler in place while keeping the one before it, and hands that earlier one the
 * signals the new handler disowns.
 */
#include "platform/files/bus_errors.h"

#include <cstring>

namespace platform {

void InstallBusErrorHandler(void (*handler)(int, siginfo_t*, void*), struct sigaction* before) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = handler;
  // Without SA_NODEFER a handler that jumps out could leave SIGBUS blocked, and the next fault
  // would kill the process.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, before);
}

void PassOnBusError(const struct sigaction& before, int signal, siginfo_t* info, void* context) {
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler == SIG_IGN) return;
  if (before.sa_handler != SIG_DFL && before.sa_handler != nullptr) {
    before.sa_handler(signal);
    return;
  }
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof(fallback));
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGBUS, &fallback, nullptr);
  // A real fault recurs when the touch is retried, now under the default action; a signal sent by
  // kill has to be raised again.
  if (info->si_code <= 0) raise(signal);  // sent, not raised by a fault that recurs
}

}  // namespace platform

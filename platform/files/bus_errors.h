// Bus errors on the platform layer's own mappings. A mapped file that someone cuts
// short under the mapping raises SIGBUS at the next touch of a page with nothing
// behind it; the parts that map files (the block files' reads, the stations' ask
// page) each catch those on their own mappings. Each installs its handler once, and
// passes a fault that is not on its mappings to the handler installed before it, so
// that whatever order they were installed in, every handler stays in place and a
// fault that is nobody's stops the process as it would have without them.
#pragma once

#include <signal.h>

namespace platform {

// Installs handler for SIGBUS (with the fault's address, and not blocked while it
// runs, so that it may jump out of the touch), keeping what was installed before in
// *before.
void InstallBusErrorHandler(void (*handler)(int, siginfo_t*, void*), struct sigaction* before);

// From a handler: the fault is not on its mappings; as whoever handled bus errors
// before it (the system's default at the end of the line).
void PassOnBusError(const struct sigaction& before, int signal, siginfo_t* info, void* context);

}  // namespace platform

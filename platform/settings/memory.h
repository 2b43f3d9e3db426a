// Memory of this machine, for the screens' free-memory diagnostic.
#pragma once

namespace platform {

// Bytes of memory available to programs now: the kernel's estimate of what can be
// had without swapping (MemAvailable), or free memory where that is not known.
long long FreeMemoryBytes();

}  // namespace platform

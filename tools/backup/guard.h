// The shared layers end the program on a damaged configuration file, having said
// why. A tool that has temporary files to remove, or a store to leave as it was,
// takes that end as a failure of its own instead.
#pragma once

#include <functional>

#include "platform/status.h"

namespace tools::backup {

// Runs work; a program end inside it comes back as a failure with its message.
platform::Status Guarded(const std::function<void()>& work);

}  // namespace tools::backup

// Runs a configuration reader on the headless screen, as start-up runs it, and says
// how it ended: a reader that meets damage shows one message and ends the program,
// which here only unwinds to RunHeadless.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/program/program.h"
#include "platform/terminal/headless.h"

namespace fuzz {

// Nothing when the reader ran to its end; else the message with which it ended the
// program, which must have been with status 1 (anything else aborts).
inline std::optional<std::string> StopMessage(const std::function<void()>& reader) {
  static bool installed = false;
  if (!installed) platform::InstallHeadless();
  installed = true;
  bool finished = false;
  platform::ProgramOutcome outcome = platform::RunHeadless([&] {
    reader();
    finished = true;
  });
  if (finished) return std::nullopt;
  if (outcome.kind != platform::ProgramOutcome::Kind::kEnded || outcome.status != 1) std::abort();
  return outcome.message;
}

// Aborts unless the message begins with prefix.
inline void ExpectPrefix(const std::string& message, const std::string& prefix) {
  if (message.rfind(prefix, 0) != 0) std::abort();
}

}  // namespace fuzz

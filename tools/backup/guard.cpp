/*
 * Runs a piece of work and turns a ProgramEnd thrown inside it into an error Status, without the
 * message's trailing line ends; other exceptions pass through to the caller.
 */
#include "tools/backup/guard.h"

#include "platform/program/program.h"

namespace tools::backup {

platform::Status Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const platform::ProgramEnd& end) {
    std::string message = end.outcome.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    return platform::Status::Error(message.empty() ? "the store's configuration cannot be read"
                                                   : message);
  }
  return platform::Status::Ok();
}

}  // namespace tools::backup

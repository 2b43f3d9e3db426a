// A queue of the machine's print system (CUPS) as a printer destination: a report
// that is whole is submitted to it as one job, and the queue's answer is put in
// words a clerk understands. The print system is found as its own tools find it
// (CUPS_SERVER, client.conf, else the local scheduler).
//
// Nothing here runs a program: the job goes through libcups (Create-Job, then
// Send-Document with the document's bytes).
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct QueueAnswer {
  enum class State {
    kAccepted,  // the queue has the job and prints it in its turn
    kHeld,      // the queue has the job and holds it until someone releases it
    kStopped,   // the queue has the job, but the printer is stopped
    kRejected,  // the queue has no job: not accepting, not there, or not reached
  };
  State state = State::kRejected;
  int job = 0;        // the job number, when the queue has the job
  std::string queue;  // the queue's name (the default queue's own name for "")
  std::string words;  // for the notice: "Printer PDF accepted the report as job 12"
  bool has_job() const { return state != State::kRejected; }
};

// Submits document, in the format given (a MIME type, "application/pdf"), to queue
// (empty: the print system's default queue) as one job titled title.
QueueAnswer SubmitToQueue(const std::string& queue, const std::string& title,
                          std::string_view format, std::string_view document);

}  // namespace platform

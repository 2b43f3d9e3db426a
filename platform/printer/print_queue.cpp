/*
 * Sends a document to a CUPS queue as one job and tells the caller, in a QueueAnswer, what became
 * of it. SubmitToQueue settles the queue name, creates the job, streams the document and finishes
 * it; Settle then asks whether the job is held or the printer stopped. Failures before the job is
 * requested get their words directly through Rejected. Later ones go through Refused, which reads
 * the last error CUPS recorded, so no other CUPS request may come between the failure and that
 * call.
 */
#include "platform/printer/print_queue.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// How long the print system may leave a request unanswered before it is given up.
constexpr double kAnswerTimeout = 30;
// httpConnect2 counts in milliseconds but httpSetTimeout in seconds: 10 seconds to connect, 30 for
// an answer.
constexpr int kConnectTimeout = 10000;  // milliseconds
constexpr size_t kPiece = 64 * 1024;

using Connection = std::unique_ptr<http_t, void (*)(http_t*)>;

// Building a std::string from a null pointer is undefined, and CUPS may have no error text to
// give.
std::string Said(const char* words) {
  return words == nullptr ? "" : words;
}

QueueAnswer Rejected(const std::string& queue, std::string words) {
  QueueAnswer answer;
  answer.queue = queue;
  answer.words = std::move(words);
  return answer;
}

// Why a request was refused, in the clerk's words where the print system's reason is
// one a clerk can act on, else its own words.
QueueAnswer Refused(const std::string& queue) {
  const std::string printer = "Printer " + queue;
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return Rejected(queue, printer + " is not accepting jobs");
    case IPP_STATUS_ERROR_NOT_FOUND:
      return Rejected(queue, "There is no printer " + queue + " in the print system");
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
      return Rejected(queue, printer + " does not take jobs from this account");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return Rejected(queue, printer + " cannot print PDF");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
      return Rejected(queue,
                      "The print system cannot take the job now: " + Said(cupsLastErrorString()));
    default:
      return Rejected(queue, printer + " refused the report: " + Said(cupsLastErrorString()));
  }
}

// The state of the queue's printer, and of the job just made.
void Settle(http_t* http, QueueAnswer* answer) {
  const std::string printer = "Printer " + answer->queue;
  const std::string job = "job " + std::to_string(answer->job);
  // Set before any question is asked: the job is already in the queue, so a query that fails or
  // lacks the attribute leaves this answer standing.
  answer->state = QueueAnswer::State::kAccepted;
  answer->words = printer + " accepted the report as " + job;

  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/jobs/%d", answer->job);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // cupsDoRequest frees the request itself, so only the reply is deleted here.
  ipp_t* reply = cupsDoRequest(http, request, "/");
  ipp_attribute_t* state = ippFindAttribute(reply, "job-state", IPP_TAG_ENUM);
  if (state != nullptr && ippGetInteger(state, 0) == IPP_JSTATE_HELD) {
    answer->state = QueueAnswer::State::kHeld;
    answer->words = printer + " holds the report as " + job + " until it is released";
  }
  ippDelete(reply);
  // A held job outranks a stopped printer: job 12 held on a stopped queue is reported as held,
  // since restarting the printer would not release it.
  if (answer->state == QueueAnswer::State::kHeld) return;

  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", answer->queue.c_str());
  request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-state");
  reply = cupsDoRequest(http, request, "/");
  state = ippFindAttribute(reply, "printer-state", IPP_TAG_ENUM);
  if (state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
    answer->state = QueueAnswer::State::kStopped;
    answer->words = printer + " is stopped: the report waits there as " + job;
  }
  ippDelete(reply);
}

}  // namespace

QueueAnswer SubmitToQueue(const std::string& queue, const std::string& title,
                          std::string_view format, std::string_view document) {
  Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               kConnectTimeout, nullptr),
                  httpClose);
  if (!http) {
    return Rejected(queue, "The print system cannot be reached (" + Said(cupsServer()) + ")");
  }
  httpSetTimeout(http.get(), kAnswerTimeout, nullptr, nullptr);
  std::string name = queue;
  // An empty name means the default queue; the answer then carries the name found, not the empty
  // one.
  if (name.empty()) {
    const char* fallback = cupsGetDefault2(http.get());
    if (fallback == nullptr)
      return Rejected("", "No default printer is set up in the print system");
    name = fallback;
  }
  // Looked up only to learn whether the queue exists, before a job is made; the returned copy
  // belongs to the caller and is freed at once.
  cups_dest_t* known = cupsGetNamedDest(http.get(), name.c_str(), nullptr);
  if (known == nullptr)
    return Rejected(name, "There is no printer " + name + " in the print system");
  cupsFreeDests(1, known);
  QueueAnswer answer;
  answer.queue = name;
  answer.job = cupsCreateJob(http.get(), name.c_str(), title.c_str(), 0, nullptr);
  // CUPS job numbers are positive; 0 means no job was made, so there is nothing to cancel.
  if (answer.job <= 0) return Refused(name);
  const std::string format_text(format);
  // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE is the success answer
  // here and for each piece written.
  bool sent = cupsStartDocument(http.get(), name.c_str(), answer.job, title.c_str(),
                                format_text.c_str(), 1) == HTTP_STATUS_CONTINUE;
  // A document of 150000 bytes goes out as 65536, 65536 and 18928; the first piece that fails ends
  // the loop.
  for (size_t at = 0; sent && at < document.size(); at += kPiece) {
    const size_t piece = std::min(kPiece, document.size() - at);
    sent = cupsWriteRequestData(http.get(), document.data() + at, piece) == HTTP_STATUS_CONTINUE;
  }
  // The document is the job's only once it is finished; a job whose document did not
  // arrive whole is cancelled, so that no part of a report is printed.
  if (cupsFinishDocument(http.get(), name.c_str()) != IPP_STATUS_OK || !sent) {
    // The words are taken before the cancel, whose own result would replace the error they come
    // from.
    QueueAnswer refused = Refused(name);
    cupsCancelJob2(http.get(), name.c_str(), answer.job, 0);
    return refused;
  }
  Settle(http.get(), &answer);
  return answer;
}

}  // namespace platform

// A print system of the test's own: a CUPS scheduler (cupsd) started in a temporary
// folder with its own ServerRoot, listening only on a local socket there, so that no
// other print system and no network is touched. Its queues print through a backend
// of the test's that keeps each job's document as a file (Documents), after waiting
// the queue's delay (SetDelay) as a slow printer would. The scheduler is stopped by
// its process id, and the folder removed, when the server goes.
//
// Where cupsd or the CUPS tools are not installed, or the scheduler does not come
// up, usable() is false and why() says why, for the test to print "skipped: why".
// Use before the process first talks to a print system: CUPS_SERVER is set to the
// server's socket for this process and the commands it starts.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class PrintServer {
 public:
  PrintServer();
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  bool usable() const { return pid_ > 0; }
  const std::string& why() const { return why_; }

  // A queue that takes any document and prints it through the test's backend.
  bool AddQueue(const std::string& name);
  // Runs one of the CUPS tools against this server ("cupsreject PDF"); true when it
  // ended well.
  bool Run(const std::string& command) const;
  // How long the queue's printer takes before it keeps a document.
  void SetDelay(const std::string& name, double seconds) const;
  // The documents the queue's printer has kept, in job order, once it has kept at
  // least count of them or seconds have passed.
  std::vector<std::string> Documents(const std::string& name, size_t count = 1,
                                     double seconds = 10) const;
  // The number of jobs the scheduler has for the queue, in any state.
  int Jobs(const std::string& name) const;

 private:
  std::string folder_;
  std::string why_;
  int pid_ = -1;
};

}  // namespace testing_support

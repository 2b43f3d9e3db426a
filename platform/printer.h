// The station's printer: where a report's bytes go. ZEB_PRINTER names the
// destination: a file or device path (the report is appended to it), or
// "|command args" (the report is piped into the command, started without a shell;
// words are separated by blanks). Unset or empty: a new file per report under
// print/ in the store directory, named by program, date, time and station plus a
// sequence number when needed, so that no report ever overwrites another, even
// from two stations in the same second.
//
// The bytes are exactly what the printer receives, control texts included. Every
// write and the close are checked: a destination that fails (a full disk, a
// command that cannot start or ends with a failure) is reported with a message
// naming it, so nothing ever claims a report was printed that was not.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

class PrinterJob {
 public:
  PrinterJob() = default;
  ~PrinterJob();  // an unfinished job is abandoned: its command is waited for
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  // Starts a report of program (for the default file name, e.g. "E$ACS1").
  Status Open(std::string_view program);
  Status Write(std::string_view bytes);
  // Ends the report: closes the file or pipe and, for a command, waits for it and
  // checks that it ended well. After a failed Write, Close still cleans up and
  // reports that first failure.
  Status Close();
  bool is_open() const { return fd_ >= 0; }
  // Where the report goes, in words for a notice: the file's path or the command.
  const std::string& destination() const { return destination_; }

 private:
  Status Fail(const std::string& what);
  int fd_ = -1;
  int child_ = -1;  // process id of the printer command, or -1
  bool failed_ = false;
  Status first_failure_;
  std::string destination_;
};

// Checks ZEB_PRINTER without printing: a command whose program is not found, or a
// setting that is only "|", fails with a message naming the setting.
Status CheckPrinterSetting();

}  // namespace platform

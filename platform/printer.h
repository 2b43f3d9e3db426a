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
//
// What a report must never do to the station or to another report:
//   - A printer command gets none of the station's terminal: it runs in a session
//     of its own, its output goes nowhere and what it writes to stderr is kept, so
//     that the last line of it can say why the command failed.
//   - A report file under print/ carries the name it will have plus ".unfinished"
//     until the report is whole; a report that fails removes it, and the next
//     report of any station removes those of stations that were killed (a live
//     report holds a lock on its file, a dead one holds none).
//   - A file or device path is held with an exclusive lock for the whole report,
//     so two stations never interleave their pages; the second one waits. A report
//     that fails takes what it appended to a file back out of it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The extension of a report file under print/ that is still being written.
constexpr std::string_view kUnfinishedExtension = ".unfinished";

class PrinterJob {
 public:
  // Called while another report holds the destination: once before the wait
  // begins and then about four times a second. Returning false gives up.
  using WaitHandler = std::function<bool()>;

  PrinterJob() = default;
  ~PrinterJob();  // a job neither closed nor abandoned is abandoned
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  // Starts a report of program (for the default file name, e.g. "E$ACS1"). While
  // another report holds a file or device destination, calls wait (no handler:
  // waits as long as it takes).
  Status Open(std::string_view program, const WaitHandler& wait = {});
  // Returns once every byte is taken. While the destination takes no more (a
  // printer or command busy with what it has), while_waiting is called about four
  // times a second.
  Status Write(std::string_view bytes, const std::function<void()>& while_waiting = {});
  // Ends a report that is whole: closes the file (a report file under print/ gets
  // its final name) or pipe and, for a command, waits for it and checks that it
  // ended well. After a failed Write, Close abandons the report and reports that
  // first failure; a report that cannot be closed well is abandoned too.
  Status Close();
  // Ends a report that is not to be printed: a report file under print/ is
  // removed, what was appended to a file is cut off again, a printer command is
  // stopped before it ends its input (so that a spooler does not print a part of
  // the report). A device keeps what it was sent.
  void Abandon();
  bool is_open() const { return fd_ >= 0; }
  // Where the report goes, in words for a notice: the file's path or the command.
  const std::string& destination() const { return destination_; }

 private:
  Status OpenReportFile(std::string_view program);
  Status OpenPath(const std::string& path, const WaitHandler& wait);
  Status OpenCommand(const std::string& setting);
  Status Fail(const std::string& what);
  // A pipe or device that is full must not stop the program where it cannot see
  // the keyboard: writes return, and Write waits for room itself.
  void WriteWithoutBlocking();
  // The last line the printer command wrote to its stderr, or empty.
  std::string CommandMessage() const;
  Status WaitForCommand();

  int fd_ = -1;
  int child_ = -1;        // process id of the printer command, or -1
  int command_err_ = -1;  // what the command writes to its stderr
  bool failed_ = false;
  Status first_failure_;
  std::string destination_;
  std::string unfinished_path_;  // a report file under print/ while it is written
  std::string final_path_;       // and the name it gets when whole
  long long start_size_ = -1;    // a regular file appended to: its length before
};

// Checks ZEB_PRINTER without printing: a command whose program is not found, or a
// setting that is only "|", fails with a message naming the setting.
Status CheckPrinterSetting();

}  // namespace platform

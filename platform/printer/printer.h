// The station's printer: where a report's bytes go. ZEB_PRINTER names the
// destination:
//   unset or empty  a new file per report under print/ in the store directory, named
//                   by program, date and time plus a sequence number when needed, so
//                   that no report ever overwrites another, even from two stations in
//                   the same second; it stays there
//   a path          a file or device: each report is appended to it
//   "|command args" each report is given to the command (started without a shell;
//                   words are separated by blanks) as its standard input
//   "cups:QUEUE"    each report goes to the print system's queue QUEUE ("cups:" for
//                   its default queue) as a PDF of the paper as the printer type would
//                   print it (made by the QueueDocument the program gives)
//
// The bytes are exactly what the printer receives, control texts included. Every
// write and the close are checked: a destination that fails (a full disk, a
// command that cannot start or ends with a failure, a queue that refuses the job) is
// reported with a message naming it, so nothing ever claims a report was printed
// that was not.
//
// Nothing half-made reaches a printer. Every report is made in full first, in a file
// under print/ that carries the name it will have plus ".unfinished" and is locked by
// the report while it lives; only a whole report is handed on, when Close is called.
// A station killed, hung up or stopped at any moment before then hands nothing on,
// and the next report of any station removes the file (a live report holds a lock on
// its file, a dead one holds none). A whole report that its destination does not take
// (a command that fails, a queue that rejects it, a file that cannot be written) is
// kept under print/ with its name, and the message says where.
//
// A store the station cannot write (read-only media) has no print/ to make a report
// in. A report for a path, a command or a queue is then made in a folder of the
// station's in the system's temporary folder (MakeStationFolder) and handed on from
// there as from print/; the folder goes with the report, unless the destination did
// not take it, when it keeps the report and the message names it. Such a report
// leaves its note of an append there too, so the next report cannot cut off the
// part of one whose station was killed while appending. A report that would stay in
// print/ (no ZEB_PRINTER) cannot be made on such a store, and says so.
//
// What a report must never do to the station, to another report or to the store:
//   - A printer command gets none of the station's terminal: it runs in a session
//     of its own, its output goes nowhere and what it writes to stderr is kept, so
//     that the last line of it can say why the command failed.
//   - A file or device path is held with an exclusive lock for the whole report, so
//     two stations never interleave their pages; the second one waits. The report is
//     appended whole at its end; a station killed while it appends leaves a note in
//     print/ from which the next report to that file cuts the part off again.
//   - Every file of print/ is opened without following a link and must be a regular
//     file, and print/ itself must be a folder, not a link; a destination path must be
//     a regular file or a device. Anything else is refused with a message naming it.
//   - Reports under print/ older than ZEB_REPORT_DAYS days (30 by default) are
//     removed by the next report.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// The folder of a store's report files, and the extension of those that are whole,
// and of one that is still being written.
constexpr std::string_view kReportFolder = "print";
constexpr std::string_view kReportExtension = ".prn";
constexpr std::string_view kUnfinishedExtension = ".unfinished";

class PrinterJob {
 public:
  // Called while another report holds the destination, or while the destination
  // takes no more of the report: once before the wait begins and then about four
  // times a second. Returning false gives up (where the report may still be given
  // up: while it waits for the destination to be free).
  using WaitHandler = std::function<bool()>;
  // Makes the document a print queue is sent from a whole report file, open for
  // reading (what names it in messages): a PDF of the paper, titled title.
  using QueueDocument = std::function<Status(int report_fd, const std::string& what,
                                             const std::string& title, std::string* pdf)>;

  // A program that gives no queue document cannot print to a print queue.
  explicit PrinterJob(QueueDocument queue_document = {});
  ~PrinterJob();  // a job neither closed nor abandoned is abandoned
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  // Starts a report of program (for the file name, e.g. "E$ACS1"). While another
  // report holds a file or device destination, calls wait (no handler: waits as long
  // as it takes).
  Status Open(std::string_view program, const WaitHandler& wait = {});
  // Adds bytes to the report. (The report is made in a file, which takes every byte
  // at once: while_waiting is never called; it stays for callers that hand on pieces.)
  Status Write(std::string_view bytes, const std::function<void()>& while_waiting = {});
  // Ends a report that is whole and hands it on: a report file under print/ gets its
  // name; a path gets the report appended; a command is started with it; a queue is
  // sent it. while_waiting is called about four times a second while a command or
  // device takes it. After a failed Write, Close abandons the report and reports that
  // first failure.
  Status Close(const std::function<void()>& while_waiting = {});
  // Ends a report that is not to be printed: its file under print/ is removed, and
  // nothing reaches the destination.
  void Abandon();
  bool is_open() const { return fd_ >= 0; }
  // Where the report goes, in words for a notice: the file's path, the command or
  // the queue.
  const std::string& destination() const { return destination_; }
  // After a Close that succeeded, what became of the report in words for a notice:
  // where its file is ("The report is in print/E_ACS1-20261222-090507.prn"), or
  // what the print queue answered ("Printer PDF accepted the report as job 12").
  // Empty for a path or a command, whose place the station's settings already say.
  const std::string& receipt() const { return receipt_; }

 private:
  enum class Kind { kReportFile, kPath, kCommand, kQueue };

  Status OpenFolder();
  // A file of the folder the report is made in, as a message names it.
  std::string InFolder(const std::string& name) const;
  Status OpenReportFile(std::string_view program);
  Status OpenPath(const std::string& path, const WaitHandler& wait);
  Status Fail(const std::string& what);
  Status HandToPath(const std::function<void()>& while_waiting);
  Status HandToCommand(const std::function<void()>& while_waiting);
  Status HandToQueue();
  // Gives the report file its name, as a report that is kept: its path, or empty
  // where even that failed.
  std::string KeepReport();
  // Fails with what, adding that the whole report is kept and where.
  Status FailKept(const std::string& what);
  // The last line the printer command wrote to its stderr, or empty.
  std::string CommandMessage() const;
  void CloseFiles();

  QueueDocument queue_document_;
  Kind kind_ = Kind::kReportFile;
  std::string target_;  // the path, the command's setting or the queue's name
  int folder_ = -1;     // print/, or staging_
  // Where the store's print/ cannot be written: the folder of the station's in which
  // the report is made instead (MakeStationFolder); empty otherwise.
  std::string staging_;
  int fd_ = -1;       // the report's file under print/
  int path_fd_ = -1;  // a path destination, locked for the report
  bool path_is_file_ = false;
  int command_err_ = -1;  // what a printer command writes to its stderr
  int keep_days_ = 30;
  bool failed_ = false;
  Status first_failure_;
  std::string destination_;
  std::string receipt_;
  std::string unfinished_name_;  // in print/, while the report is made
  std::string final_name_;       // and the name it gets when it is kept
};

// Checks ZEB_PRINTER and ZEB_REPORT_DAYS without printing: a command whose program is
// not found, a setting that is only "|", a queue name the print system cannot have,
// a number of days that is not one, fail with a message naming the setting.
Status CheckPrinterSetting();

// The whole reports of the store under print/ (regular files whose names end in
// ".prn"), newest first; an empty list when there is no print/.
struct ReportFile {
  std::string name;  // in print/
  long long size = 0;
  std::time_t finished = 0;  // when it was last written
};
Status ListReports(std::vector<ReportFile>* reports);

}  // namespace platform

// zeb-print: the store's reports, the bytes a station sent to its printer (a report
// under print/ in the store directory, or any file that ZEB_PRINTER named).
//
//   zeb-print FILE                the printout as plain text (UTF-8) on standard
//   zeb-print --show FILE         output, control texts removed, each page headed by
//                                 a line "--- page N ---"
//   zeb-print --pdf OUT.pdf FILE  the printout as a PDF (data/printout_pdf.h)
//   zeb-print --list              the store's reports, newest first
//   zeb-print --print FILE [--to DESTINATION]
//                                 hands the report to the station's printer
//                                 destination (ZEB_PRINTER), or to DESTINATION, which
//                                 takes what ZEB_PRINTER takes ("cups:QUEUE" too)
//
// FILE is a path, or the name of a report under print/ (with or without ".prn").
// --store DIR works in the store DIR instead of the current directory. The report is
// read a window at a time, so memory does not grow with its size. The PDF is made
// whole in memory and then takes OUT's place, so a failure never leaves half a PDF
// there.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "data/printout.h"
#include "data/printout_pdf.h"
#include "platform/files/files.h"
#include "platform/printer/printer.h"
#include "platform/settings/version.h"
#include "platform/status.h"
#include "tools/print/report_files.h"

namespace {

constexpr const char* kUsage =
    "usage: zeb-print FILE\n"
    "       zeb-print --pdf OUT.pdf FILE\n"
    "       zeb-print --list\n"
    "       zeb-print --print FILE [--to DESTINATION]\n"
    "       zeb-print --version | --help\n"
    "Shows FILE, the bytes a report sent to the printer, as plain text: control texts\n"
    "removed, each page headed by a line \"--- page N ---\" (also --show FILE). With\n"
    "--pdf, writes OUT.pdf instead: one letter page per form, in Courier at the pitch the\n"
    "printer was set to (pica 10, elite 12, compressed 17 characters an inch), bold where\n"
    "it was set. --list lists the store's reports under print/, newest first. --print\n"
    "hands the report to the printer ZEB_PRINTER names, or to DESTINATION (a file or\n"
    "device, |command args, or cups:QUEUE). FILE is a path or the name of a report under\n"
    "print/. --store DIR: the store is DIR, not the current directory.\n";

int Fail(const std::string& message) {
  std::cerr << "zeb-print: " << message << "\n";
  return 1;
}

int Usage() {
  std::cerr << kUsage;
  return 2;
}

int ShowText(int fd, const std::string& path) {
  size_t number = 0;
  platform::Status read =
      data::printout::ReadPrintout(fd, path, [&number](data::printout::PrintedPage&& page) {
        std::cout << data::printout::PageText(page, ++number);
      });
  std::cout.flush();
  if (!read.ok()) return Fail(read.message());
  if (!std::cout) return Fail("cannot write the standard output");
  return 0;
}

int WritePdf(int fd, const std::string& path, const std::string& out) {
  std::error_code unknown;
  if (std::filesystem::equivalent(out, path, unknown)) {
    return Fail(out + " is the printed file itself; name another file for the PDF");
  }
  std::string pdf;
  platform::Status status = data::printout::PrintedFilePdf(
      fd, path, std::filesystem::path(path).filename().string(), &pdf);
  if (status.ok()) status = platform::WriteHostFile(out, pdf);
  if (!status.ok()) return Fail(status.message());
  return 0;
}

int List() {
  std::vector<platform::ReportFile> reports;
  platform::Status listed = platform::ListReports(&reports);
  if (!listed.ok()) return Fail(listed.message());
  std::cout << tools::print::ReportListing(reports);
  std::cout.flush();
  return std::cout ? 0 : Fail("cannot write the standard output");
}

int Print(int fd, const std::string& path, const std::string& to) {
  if (!to.empty()) setenv("ZEB_PRINTER", to.c_str(), 1);
  const char* setting = std::getenv("ZEB_PRINTER");
  if (setting == nullptr || *setting == '\0') {
    return Fail(
        "ZEB_PRINTER names no printer: name one with --to (a file or device, |command args or "
        "cups:QUEUE)");
  }
  platform::PrinterJob job(data::printout::PrintedFilePdf);
  platform::Status status = job.Open(tools::print::ProgramOfReport(path));
  std::string piece(64 * 1024, '\0');
  for (off_t at = 0; status.ok();) {
    ssize_t got = pread(fd, piece.data(), piece.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) status = platform::Status::FromErrno(errno, "Cannot read " + path);
    if (got <= 0) break;
    status = job.Write(std::string_view(piece.data(), static_cast<size_t>(got)));
    at += got;
  }
  if (!status.ok()) {
    job.Abandon();
    return Fail(status.message());
  }
  status = job.Close();
  if (!status.ok()) return Fail(status.message());
  std::cout << (job.receipt().empty() ? "The report went to " + job.destination() : job.receipt())
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  enum Option { kShow = 's', kPdf = 'p', kList = 'l', kPrint = 'P', kTo = 't', kStore = 'd' };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {"show", no_argument, nullptr, kShow},
                            {"pdf", required_argument, nullptr, kPdf},
                            {"list", no_argument, nullptr, kList},
                            {"print", no_argument, nullptr, kPrint},
                            {"to", required_argument, nullptr, kTo},
                            {"store", required_argument, nullptr, kStore},
                            {nullptr, 0, nullptr, 0}};
  int what = kShow;
  int chosen = 0;
  std::string out, to, store;
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        std::cout << kUsage;
        return 0;
      case 'V':
        return platform::PrintVersion("zeb-print");
      case kShow:
      case kList:
      case kPrint:
      case kPdf:
        what = option;
        ++chosen;
        if (option == kPdf) out = optarg;
        break;
      case kTo:
        to = optarg;
        break;
      case kStore:
        store = optarg;
        break;
      default:
        return Usage();
    }
  }
  const int files = argc - optind;
  if (chosen > 1 || (what == kList ? files != 0 : files != 1) || (!to.empty() && what != kPrint)) {
    return Usage();
  }
  // OUT is where it was named; FILE is looked for in the store.
  if (!out.empty() && !store.empty()) out = std::filesystem::absolute(out).string();
  if (!store.empty() && chdir(store.c_str()) != 0) {
    return Fail("Cannot use the store " + store + ": " + platform::ErrorWords(errno));
  }
  if (what == kList) return List();
  int fd = -1;
  std::string path;
  platform::Status opened = tools::print::OpenReport(argv[optind], &fd, &path);
  if (!opened.ok()) return Fail(opened.message());
  int status = what == kPdf     ? WritePdf(fd, path, out)
               : what == kPrint ? Print(fd, path, to)
                                : ShowText(fd, path);
  close(fd);
  return status;
}

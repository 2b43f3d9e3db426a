// How long a station waits from the end of a report to the print queue's answer
// (the report made whole, rendered as a PDF, submitted through libcups and accepted
// by the queue), against writing the report file alone (the default destination).
// The queue is a print system of the benchmark's own (tests/support/print_server: a
// cupsd on a local socket in a temporary folder, stopped at the end); without cupsd
// the benchmark says why and prints no figure. The report is the account summary of
// the 150-customer demo as the station makes it, 3 pages of a type 1 printer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/rounds.h"
#include "data/printer_texts.h"
#include "data/printout_pdf.h"
#include "platform/printer/printer.h"
#include "tests/support/print_server.cpp"  // the benchmark links no test library
#include "tests/support/temp_store.cpp"

namespace {

// A report as long as the demo's account summary: 3 pages of 55 lines of 125
// columns in compressed pitch, bold headings.
std::string Report() {
  const data::PrinterTexts texts = data::TextsFor(1);
  std::string report = texts.form_long + texts.pitch_compressed;
  for (int page = 1; page <= 3; ++page) {
    report += texts.bold_on + "ACCOUNTS RECEIVABLE SUMMARY   PAGE: " + std::to_string(page) +
              texts.bold_off + "\r\n";
    for (int line = 0; line < 55; ++line) {
      report += "5550" + std::to_string(100 + line) + "    Customer " + std::to_string(line) +
                std::string(60, ' ') + "  100.00  25.00  0.00  125.00\r\n";
    }
    report += "\f\r\n";
  }
  return report + texts.pitch_normal;
}

// Seconds from the report's last byte to Close's return.
double PrintOnce(const std::string& report) {
  platform::PrinterJob job(data::printout::PrintedFilePdf);
  if (!job.Open("E$ACS1").ok() || !job.Write(report).ok()) std::exit(1);
  double seconds = bench::Seconds([&] {
    if (!job.Close().ok()) {
      std::fprintf(stderr, "the report was not printed\n");
      std::exit(1);
    }
  });
  return seconds;
}

}  // namespace

int main() {
  testing_support::PrintServer server;
  if (!server.usable()) {
    std::printf("bench_print_queue: skipped: %s\n", server.why().c_str());
    return 0;
  }
  if (!server.AddQueue("PDF")) return 1;
  testing_support::TempStore store;
  const std::string report = Report();
  bench::Rounds rounds;
  for (int round = 0; round < 15; ++round) {
    setenv("ZEB_PRINTER", "cups:PDF", 1);
    double queue = PrintOnce(report);
    unsetenv("ZEB_PRINTER");
    rounds.Add(queue, PrintOnce(report));
  }
  std::printf("report end to job accepted: median %.1f ms; the file alone: median %.1f ms\n",
              bench::SpreadOf(rounds.a()).median * 1000, bench::SpreadOf(rounds.b()).median * 1000);
  bench::PrintRatios("queue against the file alone (time)", rounds.TimeRatios(),
                     bench::Goal::None());
  return 0;
}

// Reports to a print queue of a print system the test starts itself (cupsd on a
// socket of its own, tests/support/print_server.h): the queue receives a PDF with the
// report's text, the station hears the queue's answer in words, a report the queue
// does not take is kept, and a station killed mid-report hands the queue nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "data/printer_texts.h"
#include "data/printout_pdf.h"
#include "platform/printer/printer.h"
#include "platform/settings/clock.h"
#include "tests/support/child_process.h"
#include "tests/support/print_server.h"
#include "tests/support/temp_store.h"

namespace {

// Gives the command's exit status, or -1 when it did not exit normally, so a check against 0 also
// catches a command ended by a signal.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits at any run of white space, form feeds included, so a comparison depends on the words and
// their order but not on how the text was spaced or broken into lines and pages.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// gtest builds a new fixture for each test, so queues, jobs and a default printer set up in one
// test do not carry over to the next.
class PrintQueueTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    if (!server_.usable()) GTEST_SKIP() << "skipped: " << server_.why();
    ASSERT_TRUE(server_.AddQueue("PDF"));
    // tm_year counts from 1900 and tm_mon from 0, so this is 22 December 2026, 09:05:07 local
    // time. The clock is fixed because report names carry the moment: the first test expects
    // 20261222-090507.
    std::tm moment = {};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 22;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    platform::FixClock(std::mktime(&moment));
    setenv("ZEB_PRINTER", "cups:PDF", 1);
  }
  // The fixed clock and the environment variable belong to the whole process and would otherwise
  // reach later tests. After a skip neither was set, and undoing them does no harm.
  void TearDown() override {
    platform::FixClock(std::nullopt);
    unsetenv("ZEB_PRINTER");
  }

  // Two pages of a type 1 printer: compressed, bold, a form feed between them.
  static std::string Report() {
    const data::PrinterTexts texts = data::TextsFor(1);
    // Only a line end follows the second form feed, and that must not count as a third page: the
    // first test expects exactly 2.
    std::string report = texts.form_long + texts.pitch_compressed + texts.bold_on +
                         "ACCOUNTS RECEIVABLE SUMMARY" + texts.bold_off + "\r\nSMITH  25.00\r\n\f" +
                         "\r\nTOTAL CUSTOMERS      1\r\n" + texts.pitch_normal + "\f\r\n";
    return report;
  }

  // Close is called even when Open or Write failed, and the first failure is the one returned. The
  // receipt is read after Close and copied out whatever the outcome.
  platform::Status Print(std::string* receipt = nullptr) {
    platform::PrinterJob job(data::printout::PrintedFilePdf);
    platform::Status status = job.Open("E$ACS1");
    if (status.ok()) status = job.Write(Report());
    platform::Status closed = job.Close();
    if (receipt != nullptr) *receipt = job.receipt();
    return status.ok() ? closed : status;
  }

  // A missing print directory counts as no reports; without that check the iterator would throw.
  // The names come in no particular order, so callers look only at the count or at a single name.
  std::vector<std::string> ReportFiles() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(store_.path() + "/print")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(store_.path() + "/print")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing_support::PrintServer server_;
  testing_support::TempStore store_;
};

TEST_F(PrintQueueTest, TheQueueReceivesAPdfOfThePaper) {
  std::string receipt;
  ASSERT_TRUE(Print(&receipt).ok());
  // rfind with position 0 can match only at the start, so this is a prefix test; the job number
  // that follows is left open.
  EXPECT_EQ(receipt.rfind("Printer PDF accepted the report as job ", 0), 0u) << receipt;
  std::vector<std::string> documents = server_.Documents("PDF");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].rfind("%PDF-", 0), 0u) << "a PDF, not the printer's codes";
  store_.Write("job.pdf", documents[0]);
  // The file names are relative, so this relies on the working directory being the store's. With
  // && a failure of either tool makes the status nonzero.
  ASSERT_EQ(Shell("pdftotext job.pdf job.txt && pdfinfo job.pdf >info.txt"), 0);
  EXPECT_EQ(Words(store_.Read("job.txt")),
            (std::vector<std::string>{"ACCOUNTS", "RECEIVABLE", "SUMMARY", "SMITH", "25.00",
                                      "TOTAL", "CUSTOMERS", "1"}));
  const std::string info = store_.Read("info.txt");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // The $ of E$ACS1 appears as _ in the title, followed by the fixed date and time.
  EXPECT_NE(info.find("E_ACS1-20261222-090507.prn from station 1"), std::string::npos)
      << "the title names the report and the station: " << info;
  EXPECT_EQ(ReportFiles(), std::vector<std::string>()) << "an accepted report is not kept";

  // "cups:" is the print system's default queue.
  ASSERT_TRUE(server_.Run("lpadmin -d PDF"));
  setenv("ZEB_PRINTER", "cups:", 1);
  ASSERT_TRUE(Print(&receipt).ok());
  EXPECT_EQ(receipt.rfind("Printer PDF accepted the report as job ", 0), 0u) << receipt;
  // Two documents: the one from the first print and this one.
  EXPECT_EQ(server_.Documents("PDF", 2).size(), 2u);
}

TEST_F(PrintQueueTest, TheQueuesAnswerIsSaidInWords) {
  struct Case {
    const char* setting;
    const char* before;  // a CUPS command run first, or ""
    // Whether Print succeeds. A stopped or holding queue still takes the job, so those rows are
    // true and their words are looked for in the receipt, not in the error message.
    bool printed;
    const char* words;
    // All rows share one server, so a queue left rejecting, stopped or holding would change the
    // answer in the rows after it.
    const char* after;  // to put the queue back
  };
  // The last row needs a server without a default printer, so no row may set one.
  const Case cases[] = {
      {"cups:PDF", "cupsreject PDF", false, "Printer PDF is not accepting jobs", "cupsaccept PDF"},
      {"cups:PDF", "cupsdisable PDF", true, "Printer PDF is stopped: the report waits there as job",
       "cupsenable PDF"},
      {"cups:PDF", "lpadmin -p PDF -o job-hold-until-default=indefinite", true,
       "Printer PDF holds the report as job", "lpadmin -p PDF -o job-hold-until-default=no-hold"},
      {"cups:NOPE", "", false, "There is no printer NOPE in the print system", ""},
      {"cups:", "", false, "No default printer is set up in the print system", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    setenv("ZEB_PRINTER", c.setting, 1);
    if (*c.before != '\0') {
      ASSERT_TRUE(server_.Run(c.before));
    }
    std::string receipt;
    platform::Status status = Print(&receipt);
    EXPECT_EQ(status.ok(), c.printed) << status.message();
    const std::string said = c.printed ? receipt : status.message();
    EXPECT_NE(said.find(c.words), std::string::npos) << said;
    if (!c.printed) {
      // Kept until a queue takes it: the message says where.
      ASSERT_EQ(ReportFiles().size(), 1u);
      EXPECT_NE(said.find("kept as print/" + ReportFiles()[0]), std::string::npos) << said;
      // The kept file holds the report exactly as written, printer codes included, not the PDF
      // made from it.
      EXPECT_EQ(store_.Read("print/" + ReportFiles()[0]), Report());
      // Cleared so that the next refused row again finds exactly one file.
      std::filesystem::remove_all(store_.path() + "/print");
    } else {
      EXPECT_EQ(ReportFiles(), std::vector<std::string>());
    }
    if (*c.after != '\0') {
      ASSERT_TRUE(server_.Run(c.after));
    }
  }
}

TEST_F(PrintQueueTest, AStationKilledMidReportHandsTheQueueNothing) {
  server_.SetDelay("PDF", 0.5);
  testing_support::ChildProcess station([this](const testing_support::ChildProcess::Channel&) {
    platform::PrinterJob job(data::printout::PrintedFilePdf);
    // Only the first 40 characters are written and the job is never closed, so the station dies
    // with its report still open.
    if (!job.Open("E$ACS1").ok() || !job.Write(Report().substr(0, 40)).ok()) return 1;
    pause();  // killed here, mid-report
    return 2;
  });
  // Until its report file is there, it is still opening.
  for (int tries = 0; tries < 1000 && ReportFiles().empty(); ++tries) usleep(10000);
  // The wait above ends after about 10 seconds (1000 tries of 10 ms), so a station that never
  // opened its report fails here instead of hanging the test.
  ASSERT_EQ(ReportFiles().size(), 1u);
  station.Kill();
  // Leaves 0.7 seconds for a job to turn up, so that finding none means something.
  usleep(700000);
  EXPECT_EQ(server_.Jobs("PDF"), 0) << "no job, not even an empty one";
  EXPECT_TRUE(server_.Documents("PDF", 1, 0).empty());
  ASSERT_TRUE(Print().ok());
  EXPECT_EQ(ReportFiles(), std::vector<std::string>()) << "the part it made is removed";
  // The single document is the full report just printed; the killed station's part never became
  // one.
  EXPECT_EQ(server_.Documents("PDF").size(), 1u);
}

}  // namespace

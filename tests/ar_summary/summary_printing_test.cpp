// The printing of the account summary on a small store of the test's own, compared
// line by line with the printout it must give; the control texts of the printer
// types; the printout read back by zeb-print as text and as a PDF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data/printer_texts.h"
#include "tests/ar_summary/summary_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_text.h"

namespace ar_summary_testing {
namespace {

using testing_support::ScreenAt;
using testing_support::ScreenRow;

// Transactions print two to a line, and an odd one stands alone. The column figures come from the
// customer records, not from the transactions below them: Dunn's charge T1002 of 5.00 leaves his
// CHARGES at 0.00, and the total of 35.00 is Baker's 25 and Cole's 10. The total of AGE 1 is 100 +
// 150 + 10 + 1234567.50 = 1234827.50, printed as %1234828. The 7 transactions are Baker's 3,
// Cole's 1 and Dunn's 3.
const std::vector<std::string> kEveryone = {
    "",
    "TIME:10:00 AM                                       Sparkle Dry Cleaners                      "
    "                 DATE:03/14/26",
    "BCYC: PRINT ALL                                 ACCOUNTS RECEIVABLE SUMMARY                   "
    "                 PAGE: 1",
    "CODE       NAME                              AGE 1     AGE 2     AGE 3    PREV BAL  PMNT-CRD  "
    " CHARGES  FIN CHRG   BALANCE",
    "=============================================================================================="
    "===============================",
    "5550001    Able Anna                    (   100.00      0.00      0.00)     100.00      0.00  "
    "    0.00      0.00    100.00",
    "* * *  PAYMENT PAST DUE  * * *",
    "                                                 * * * * NO ACTIVITY * * * *",
    "=============================================================================================="
    "===============================",
    "5550002    Baker Ben                    (   150.00     25.00      0.00)     200.00     50.00  "
    "   25.00      0.00    175.00",
    "",
    "B01  Payment   03/02 CHK 101                      -25.00      B01  Payment   03/05 CHK 102    "
    "                  -25.00",
    "B01   Charge   03/08 T1001     Wedding & Forma     25.00",
    "=============================================================================================="
    "===============================",
    "5550003    Cole Cara                    (    10.00      0.00      0.00)       0.00      0.00  "
    "   10.00      0.00     10.00",
    "",
    "B01   Charge   03/07 T1000     Dry Cleaning        10.00",
    "=============================================================================================="
    "===============================",
    "ABCDE      Dunn Dora                    ( %1234568      0.00      0.00)   %1234568      0.00  "
    "    0.00      1.50  %1234568",
    "* * *  PAYMENT PAST DUE  * * *",
    "B01 Fin Chrg   03/09 FIN CHG                        1.50      B01   Charge   03/10 T1002      "
    "                    5.00",
    "B01            03/11 ADJ                            2.00",
    "=============================================================================================="
    "===============================",
    "",
    "A/R SUMMARY TOTALS                       %1234828     25.00      0.00    %1234868     50.00  "
    "   35.00      1.50  %1234853",
    "",
    "TOTAL CUSTOMERS           4",
    "TOTAL TRANSACTIONS        7",
    "",
    "                                                      *  *  *  *  *",
    "\f",
};

// Detail adds two lines below each customer line, so Baker's stand at positions 12 and 13 of this
// list, counting from 0. Available credit is the limit less the balance: 999999 - 100 = 999899 for
// Able and 100 - 175 = -75 for Baker. An empty payment date prints as 00/00/00. The totals cover
// the two printed customers only, with 100 + 150 = 250 in AGE 1.
const std::vector<std::string> kCycleOneWithDetail = {
    "",
    "TIME:10:00 AM                                       Sparkle Dry Cleaners                      "
    "                 DATE:03/14/26",
    "BCYC:  1                                        ACCOUNTS RECEIVABLE SUMMARY                   "
    "                 PAGE: 1",
    "CODE       NAME                              AGE 1     AGE 2     AGE 3    PREV BAL  PMNT-CRD  "
    " CHARGES  FIN CHRG   BALANCE",
    "=============================================================================================="
    "===============================",
    "5550001    Able Anna                    (   100.00      0.00      0.00)     100.00      0.00  "
    "    0.00      0.00    100.00",
    "           Branch:01    Billing Cycle:1               Terms:30          Fin Charges:Y         "
    "    Credit Limit: $999999.00",
    "                       Last Roll Date:03/01/26      Message:1         Last Pmt Date:00/00/00  "
    "    Avail Credit: $999899.00",
    "* * *  PAYMENT PAST DUE  * * *",
    "                                                 * * * * NO ACTIVITY * * * *",
    "=============================================================================================="
    "===============================",
    "5550002    Baker Ben                    (   150.00     25.00      0.00)     200.00     50.00  "
    "   25.00      0.00    175.00",
    "           Branch:01    Billing Cycle:1               Terms:30          Fin Charges:Y         "
    "    Credit Limit:    $100.00",
    "                       Last Roll Date:02/14/26      Message:2         Last Pmt Date:03/05/26  "
    "    Avail Credit:    -$75.00",
    "",
    "B01  Payment   03/02 CHK 101                      -25.00      B01  Payment   03/05 CHK 102    "
    "                  -25.00",
    "B01   Charge   03/08 T1001     Wedding & Forma     25.00",
    "=============================================================================================="
    "===============================",
    "",
    "A/R SUMMARY TOTALS                         250.00     25.00      0.00      300.00     50.00   "
    "  25.00      0.00    275.00",
    "",
    "TOTAL CUSTOMERS           2",
    "TOTAL TRANSACTIONS        3",
    "",
    "                                                      *  *  *  *  *",
    "\f",
};

// Each test starts with the five fixture customers on file but without a sort output, so it has to
// write one before it prints. Other files of the demo store, such as the credit limits, stay as
// they were.
class PrintingTest : public SummaryTest {
 protected:
  void SetUp() override {
    SummaryTest::SetUp();
    WriteCustomers(FixtureCustomers());
  }
};

TEST_F(PrintingTest, EveryoneWithoutDetail) {
  // Record 0 names no customer.
  WriteSortOutput({1, 2, 0, 3, 4, 5});
  // The 6 counts entries of the sort output, not customers: the 0 and the deleted Eve are passed
  // over, which leaves the 4 of the printed total.
  Printed printed =
      PrintOnly({.print_everyone = true, .cycle_code = "  ", .print_detail = false}, 6);
  EXPECT_TRUE(printed.done);
  EXPECT_FALSE(printed.run.waiting);  // no notice waited for the operator
  EXPECT_EQ(ReportLines(), kEveryone);
}

TEST_F(PrintingTest, OneCycleWithDetail) {
  // Cole, of cycle 2, is listed on purpose: the printing must check the cycle itself and not rely
  // on the sort's selection.
  WriteSortOutput({1, 2, 3});
  Printed printed =
      PrintOnly({.print_everyone = false, .cycle_code = " 1", .print_detail = true}, 3);
  EXPECT_TRUE(printed.done);
  EXPECT_EQ(ReportLines(), kCycleOneWithDetail);
}

// A credit limit the file cannot give is never printed as a limit: the customer's
// two detail lines say UNREADABLE where it and the credit it leaves would go, and
// the closing notice says so, naming the file.
TEST_F(PrintingTest, ACreditLimitThatCannotBeReadPrintsAsUnreadable) {
  struct Case {
    const char* what;
    bool missing;       // the file removed, or else cut after its second record
    const char* named;  // in the rows below the notice
  };
  const Case cases[] = {
      {"the file cut short", false,
       "Record 5 of ZbCred.Dat is missing: the file ends after record 2"},
      {"the file missing", true, "ZbCred.Dat is missing: credit limit 5 cannot be read"},
  };
  std::vector<std::string> want = kCycleOneWithDetail;
  // Only Baker's two detail lines change, since Able's limit code 0 needs no record of the file.
  // The last 11 characters are the money column ("    $100.00", "    -$75.00"), and the
  // replacement is just as long, so the line keeps its width.
  for (size_t line : {12, 13}) want[line].replace(want[line].size() - 11, 11, " UNREADABLE");
  // Kept so that each case can start from the complete file.
  const std::string whole = store_.Read("ZbCred.Dat");
  WriteSortOutput({1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.missing) {
      Remove("ZbCred.Dat");
    } else {
      // Two records of 64 bytes remain, so the record 5 that Baker's code asks for lies past the
      // end.
      store_.Write("ZbCred.Dat", whole.substr(0, 2 * 64));
    }
    // Makes sure that the lines compared below come from this case's run.
    Remove("report.prn");
    // The closing notice waits for the operator, so an Esc is typed ahead to answer it after a
    // pause.
    Printed printed = PrintOnly({.print_everyone = false, .cycle_code = " 1", .print_detail = true},
                                3, 0, testing_support::kPause + "\x1b");
    // Unreadable limits do not make the report unfinished: it still counts as printed in full.
    EXPECT_TRUE(printed.done);
    EXPECT_EQ(ReportLines(), want);
    EXPECT_NE(ScreenRow(22).find(" * Unreadable Credit Limits Shown As UNREADABLE *"),
              std::string::npos)
        << ScreenRow(22);
    // The two rows are joined because the text may run on from one to the next.
    const std::string hint = ScreenRow(23) + ScreenRow(24);
    EXPECT_NE(hint.find(c.named), std::string::npos) << hint;
    // Has to be checked before the next line puts the file back.
    EXPECT_EQ(store_.Exists("ZbCred.Dat"), !c.missing) << "a missing file is not made";
    store_.Write("ZbCred.Dat", whole);
  }
}

TEST_F(PrintingTest, SortOutputPast32767Customers) {
  // Counts and record numbers are unsigned 16-bit: entries 39999 and 40000 print.
  std::vector<uint16_t> records(39998, 0);
  // The 39998 zeros come first, so records 2 and 1 take positions 39999 and 40000. Held in a
  // signed 16-bit number, a count of 40000 would be -25536 and nothing would print.
  records.insert(records.end(), {2, 1});
  WriteSortOutput(records);
  ASSERT_TRUE(PrintOnly({}, static_cast<uint16_t>(records.size())).done);
  std::vector<std::string> lines = ReportLines();
  // Guards the indexing below.
  ASSERT_GT(lines.size(), 10u);
  // The zeros leave no lines behind, so Baker follows the page header directly. Baker takes
  // positions 5 to 9 (customer line, blank, two transaction lines, rule), which puts Able at 10.
  EXPECT_EQ(lines[5].substr(0, 20), "5550002    Baker Ben");
  EXPECT_EQ(lines[10].substr(0, 20), "5550001    Able Anna");
  EXPECT_NE(Report().find("TOTAL CUSTOMERS           2"), std::string::npos);
}

TEST_F(PrintingTest, ControlTextsOfThePrinterType) {
  struct Case {
    int type;
    // The report's first line is empty in plain text, so whatever stands before the first CR LF is
    // control text alone.
    std::string start;     // before the first page header's first line end
    std::string customer;  // the first customer line, whole
    std::string end;       // the last bytes
  };
  const std::string customer = kEveryone[5];
  // A hex escape takes in every hex digit that follows it, so the literals are split after \x1b
  // wherever the next character is a digit or a letter from A to F. The form length byte \x42 is
  // 66. Types 0 and 15 both print without control texts.
  const std::vector<Case> cases = {
      {0, "", customer, "\f\r\n"},
      {15, "", customer, "\f\r\n"},
      // Family E: 66-line form, compressed pitch, bold around the customer line.
      {1,
       "\x1b"
       "C\x42\x0f\x1b"
       "E",
       "\x1b"
       "E" +
           customer +
           "\x1b"
           "F",
       "\x12\f\r\n"},
      // Family S has no compressed pitch: the report goes out at the printer's pitch.
      {3,
       "\x1b"
       "2\x42\x1b"
       "7",
       "\x1b"
       "7" +
           customer +
           "\x1b"
           "9",
       "\x1b"
       "6\f\r\n"},
  };
  WriteSortOutput({1});
  for (const Case& c : cases) {
    SCOPED_TRACE("printer type " + std::to_string(c.type));
    // The sort output serves all the cases, but each needs a report of its own.
    Remove("report.prn");
    EXPECT_TRUE(PrintOnly({}, 1, c.type).done);
    std::string report = Report();
    EXPECT_EQ(report.substr(0, report.find("\r\n")), c.start);
    std::vector<std::string> lines = ReportLines();
    // Guards both lines[5] and the subtraction below: a report of more than five lines is longer
    // than any of the expected endings.
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[5], c.customer);
    EXPECT_EQ(report.substr(report.size() - c.end.size()), c.end);
  }
}

TEST_F(PrintingTest, HowFarItIsShowsOnTheStatusLineAndGoesWhenItEnds) {
  WriteSortOutput({1, 2, 0, 3, 4, 5});
  std::vector<std::string> frames;
  Printed printed = PrintOnly({}, 6, 0, "", &frames);
  ASSERT_TRUE(printed.done);
  // The text starts at a fixed column, so the blanks before it are part of what is compared.
  const std::string notice = std::string(26, ' ') + " Printing Account Summary";
  const std::string count = "Printed 0 Of 6 Customers...Press <Esc> To Stop";
  // A frame is row 22, a line end and row 25. The line end in front of the count therefore pins it
  // to the start of row 25, while starts_with leaves the rest of row 22 open. The 6 is the number
  // of entries listed, including the 0 and the deleted customer.
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const std::string& frame) {
    return frame.starts_with(notice) && frame.find("\n" + count) != std::string::npos;
  })) << "shown as the report starts";
  // The notice itself stays on row 22 after the run; it is the status line on row 25 that is
  // cleared.
  EXPECT_EQ(ScreenRow(22), notice);
  EXPECT_EQ(ScreenRow(25), "") << "the screen the report leaves is as it was";
}

TEST_F(PrintingTest, RecordsTheFilesNoLongerHoldAreLeftOutAndNamed) {
  // Both files cut short after the index was written: the master holds Able, Baker
  // and Cole, the A/R file Baker's first two payments.
  store_.Write("ZbCust.Mas", store_.Read("ZbCust.Mas").substr(0, 3 * 256));
  // A/R records are 128 bytes and numbered across customers, so cutting after two drops Baker's
  // charge (record 3) and Cole's only charge (record 4). The indexes are not touched and still
  // lead to the lost records.
  store_.Write("ZbArtr.Dat", store_.Read("ZbArtr.Dat").substr(0, 2 * 128));
  WriteSortOutput({1, 2, 3, 4});
  Printed printed = PrintOnly({}, 4, 0, testing_support::kPause + "\x1b");
  EXPECT_TRUE(printed.done);
  // The Esc typed ahead has answered the notice, so the program is not left waiting for a key.
  EXPECT_FALSE(printed.run.waiting);
  EXPECT_EQ(ScreenAt(22, 16, 48), " * Unreadable Records Left Out Of The Summary * ");
  const std::string hint = ScreenRow(23) + ScreenRow(24);
  EXPECT_NE(hint.find("ZbCust.Mas ends after record 3, but its index has records up to 5"),
            std::string::npos)
      << hint;
  EXPECT_NE(hint.find("(and 3 more)"), std::string::npos) << "records 4 and 5, A/R 3 and 4";
  const std::string report = Report();
  EXPECT_EQ(report.find("00/00"), std::string::npos) << "no missing record prints as zeros";
  EXPECT_NE(report.find("CHK 102"), std::string::npos);
  // T1001 is Baker's third transaction, the first one past the cut.
  EXPECT_EQ(report.find("T1001"), std::string::npos);
  // Able, Baker and Cole are counted although Cole's one transaction is lost; the 2 transactions
  // are Baker's payments.
  EXPECT_NE(report.find("TOTAL CUSTOMERS           3"), std::string::npos);
  EXPECT_NE(report.find("TOTAL TRANSACTIONS        2"), std::string::npos);
}

TEST_F(PrintingTest, WaitsWhileAnotherStationPrintsToTheDestination) {
  WriteSortOutput({1});
  // The other station: a process holding the destination locked until it is killed.
  testing_support::ChildProcess other([this](const testing_support::ChildProcess::Channel& test) {
    int fd = open(report_path_.c_str(), O_WRONLY | O_CREAT, 0600);
    // Zeroed because a lock of this kind needs l_pid to be 0, and because a length of 0 covers the
    // file from its start to any later end.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Reports only after the lock has been tried, so the test cannot begin to print before the
    // destination is held.
    if (!test.Say(fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? "o" : "f")) return 1;
    // Stays alive with the descriptor open, since the lock would go when the process ends.
    for (;;) pause();
  });
  ASSERT_TRUE(other.HeardThat('o'));
  std::vector<std::string> frames;
  // The first Esc gives up waiting for the printer; after the pause the second one answers the
  // notice that nothing was printed.
  Printed given_up = PrintOnly({}, 1, 0, "\x1b" + testing_support::kPause + "\x1b", &frames);
  // Ending the process closes its descriptor and frees the lock, which the second printing below
  // depends on.
  other.Kill();
  EXPECT_FALSE(given_up.done);
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string& frame) {
    return frame.find(" Printer In Use By Another Station...Stand By ") != std::string::npos &&
           frame.find("<Esc>=Cancel") != std::string::npos;
  }));
  EXPECT_EQ(ScreenAt(22, 24, 33), " * Account Summary Not Printed * ");
  // The other process created the file when it opened it, so it exists but must still be empty.
  EXPECT_EQ(Report(), "");
  EXPECT_TRUE(PrintOnly({}, 1).done) << "once the other station has ended";
  EXPECT_NE(Report().find("TOTAL CUSTOMERS"), std::string::npos);
}

// The directory is a string supplied by the build.
const std::string kZebPrint = std::string(ZEB_BIN_DIR) + "/zeb-print";

// Splits at any white space, so texts that differ only in spacing, line ends or form feeds compare
// as equal.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs a shell command; its exit code.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  // A command that did not exit normally gives -1, which can never be taken for an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrintingTest, ZebPrintReadsThePrintoutBack) {
  WriteSortOutput({1, 2, 0, 3, 4, 5});
  // Type 1 puts escape sequences into the printout, while the text expected below has none:
  // zeb-print must take them out.
  ASSERT_TRUE(PrintOnly({}, 6, 1).done);
  std::string expected = "--- page 1 ---\n";
  for (const std::string& line : kEveryone) {
    // The form feed ends the only page and gives no line of its own in the text.
    if (line == "\f") break;
    // Cuts trailing blanks. On an empty line find_last_not_of gives npos, and adding 1 wraps to 0,
    // so the result is an empty line.
    expected += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  // The file names are relative because the commands run in the store's directory, where store_
  // then reads their output.
  ASSERT_EQ(Shell("'" + kZebPrint + "' report.prn > report.txt"), 0);
  EXPECT_EQ(store_.Read("report.txt"), expected);
}

TEST_F(PrintingTest, PdfHasAPagePerForm) {
  // The four printed customers over and over, on the PCL printer: a page per form.
  std::vector<uint16_t> records;
  // Makes 48 entries, enough for the report to run over several forms.
  for (int i = 0; i < 12; ++i) records.insert(records.end(), {1, 2, 3, 4});
  WriteSortOutput(records);
  // Printed first without control texts, as the plain copy that the PDF is measured against; the
  // same sort output is then printed for type 7.
  ASSERT_TRUE(PrintOnly({.print_detail = true}, static_cast<uint16_t>(records.size())).done);
  std::string plain = Report();
  Remove("report.prn");
  ASSERT_TRUE(PrintOnly({.print_detail = true}, static_cast<uint16_t>(records.size()), 7).done);

  // Each form of the plain report ends in one form feed, so counting them gives the number of
  // pages.
  const int pages = static_cast<int>(std::count(plain.begin(), plain.end(), '\f'));
  ASSERT_GT(pages, 2);

  ASSERT_EQ(Shell("'" + kZebPrint + "' --pdf report.pdf report.prn"), 0);
  // This check and the next need pdfinfo and pdftotext on the path.
  ASSERT_EQ(Shell("pdfinfo report.pdf > info.txt"), 0);
  std::string info = store_.Read("info.txt");
  // The line end after the number keeps a count of 4 from matching 40.
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
      << info;
  ASSERT_EQ(Shell("pdftotext -layout report.pdf report.txt"), 0);
  std::string text = store_.Read("report.txt");
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    size_t end = text.find('\f');
    size_t plain_end = plain.find('\f');
    // Both ends must be found before they are used: with npos, end + 1 would wrap to 0 and erase
    // nothing.
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(plain_end, std::string::npos);
    // Compared word by word because the spacing of text taken out of a PDF need not match the
    // printed columns.
    EXPECT_EQ(Words(text.substr(0, end)), Words(plain.substr(0, plain_end)));
    // Takes the page and its form feed off the front, so that the next round finds the following
    // page at the start.
    text.erase(0, end + 1);
    plain.erase(0, plain_end + 1);
  }
  // Nothing may be left after the last page.
  EXPECT_EQ(Words(text), std::vector<std::string>());
}

}  // namespace
}  // namespace ar_summary_testing

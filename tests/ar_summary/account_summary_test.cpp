// E$ACS1 run headless from its start: the options menu, the billing cycle box, the
// detail question, the sort menu and the printer prompt with their Esc paths, the
// report reaching the printer destination or failing there, and the stores it
// refuses to print from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/customer.h"
#include "data/printout.h"
#include "data/store_format.h"
#include "platform/files/files.h"
#include "startup/file_table.h"
#include "tests/ar_summary/summary_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/small_mount.h"
#include "tests/support/temp_store.h"

namespace ar_summary_testing {
namespace {

using testing_support::RowsShowMessageStart;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

const std::string kEsc = "\x1b";
const std::string kEnter = "\r";
// Everyone, no detail, by name, printer ready; the keys after it are typed once the
// report has ended.
const std::string kPrintEveryone = "1N2-" + testing_support::kPause;

class AccountSummaryTest : public SummaryTest {
 protected:
  void SetUp() override {
    SummaryTest::SetUp();
    WriteCustomers(FixtureCustomers());
  }

  // The names of the report's customer lines, in their order, as the paper shows
  // them (the station's printer is type 1).
  std::vector<std::string> PrintedNames() {
    std::vector<std::string> names;
    for (const data::printout::PrintedPage& page : data::printout::DecodePrintout(Report()).pages) {
      for (const data::printout::PrintedLine& printed : page.lines) {
        std::string line = printed.Text();
        if (line.size() > 40 && line[39] == ' ' && line[40] == '(') {
          names.push_back(line.substr(11, line.find("  ", 11) - 11));
        }
      }
    }
    return names;
  }

  // The menu line, the status and the Esc label must all be there. The tests take this as the sign
  // that a report or a message is over and the program is back at its first choice.
  bool OptionsMenuShown() {
    return OnScreen("1  Print Everyone") && StatusIs("Select Option") &&
           ScreenAt(22, 38, 5) == "<Esc>";
  }
};

TEST_F(AccountSummaryTest, EscOnTheOptionsStartsTheBillingProgram) {
  Install("E$P42");
  EXPECT_TRUE(RunSummary(kEsc).Started("E$P42"));
}

TEST_F(AccountSummaryTest, WithoutTheBillingProgramTheMenuComesBack) {
  Install("E$ZEB");
  // The first Esc asks for E$P42 and leaves the program waiting on the message that it is not
  // installed. In the second run one more Esc starts E$ZEB in its place.
  ProgramRun run = RunSummary(kEsc);
  EXPECT_TRUE(run.waiting);
  EXPECT_TRUE(OnScreen("Program E$P42 Is Not Installed On This System"));
  EXPECT_TRUE(RunSummary(kEsc + kEsc).Started("E$ZEB"));
}

TEST_F(AccountSummaryTest, EscGoesBackAStep) {
  struct Case {
    const char* what;
    std::string keys;
    const char* status;  // where the operator is afterwards
  };
  // Only the printer prompt goes back a single step, to the sort menu; the other four return to
  // the options. In "21" and Enter, 2 chooses the billing cycle option and 1 is the cycle code
  // typed into the box.
  for (const Case& c : {Case{"billing cycle box", "2" + kEsc, "Select Option"},
                        Case{"detail question", "1" + kEsc, "Select Option"},
                        Case{"detail question of a cycle", "21" + kEnter + kEsc, "Select Option"},
                        Case{"sort menu", "1Y" + kEsc, "Select Option"},
                        Case{"printer prompt", "1Y2" + kEsc, "Select Sort Option"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(RunSummary(c.keys).waiting);
    EXPECT_TRUE(StatusIs(c.status)) << ScreenRow(25);
    EXPECT_FALSE(store_.Exists("report.prn"));
  }
}

TEST_F(AccountSummaryTest, ScreensOfTheWay) {
  EXPECT_TRUE(RunSummary("").waiting);
  EXPECT_TRUE(OptionsMenuShown());
  EXPECT_EQ(ScreenAt(1, 2, 15), "Account Summary");
  // The expected text is padded to the full 32 columns, so leftovers from an earlier screen beside
  // the words would fail the comparison too.
  EXPECT_EQ(ScreenAt(5, 2, 32), "Print Account Summary           ");
  EXPECT_EQ(ScreenAt(9, 2, 32), "2  Print for Billing Cycle Code ");

  EXPECT_TRUE(RunSummary("2").waiting);
  EXPECT_TRUE(OnScreen("Enter Billing Cycle Code"));
  EXPECT_TRUE(RunSummary("1").waiting);
  EXPECT_TRUE(OnScreen("Print Customer Detail? (Y,N)"));
  EXPECT_TRUE(RunSummary("1Y").waiting);
  EXPECT_TRUE(StatusIs("Select Sort Option"));
  EXPECT_EQ(ScreenAt(15, 28, 24), "PRINT SORT SELECTION    ");
  EXPECT_EQ(ScreenAt(19, 28, 24), "3  Sort By Zip Code     ");
  EXPECT_TRUE(RunSummary("1Y3").waiting);
  EXPECT_TRUE(StatusIs("Ready Printer With Paper...Press <->"));
  EXPECT_TRUE(OnScreen(" <Esc>=Cancel "));
}

TEST_F(AccountSummaryTest, BackslashInTheCycleCodeIsRefused) {
  EXPECT_TRUE(RunSummary("2\\" + kEnter).waiting);
  EXPECT_TRUE(OnScreen("* Invalid Range *"));
  EXPECT_TRUE(RunSummary("2\\" + kEnter + kEsc).waiting);
  EXPECT_TRUE(OnScreen("Enter Billing Cycle Code")) << "asked again";
  // After the refusal, Esc brings the box back and code 1 is accepted; N, 2 and - then print
  // without detail, by name. Cole Cara is missing from the result because her cycle code is 2.
  EXPECT_TRUE(RunSummary("2\\" + kEnter + kEsc + "1" + kEnter + "N2-").waiting);
  EXPECT_TRUE(OptionsMenuShown());
  EXPECT_EQ(PrintedNames(), (std::vector<std::string>{"Able Anna", "Baker Ben", "Dunn Dora"}));
}

TEST_F(AccountSummaryTest, PrintsInTheChosenOrderAndDeletesTheSortOutput) {
  struct Case {
    std::string keys;
    std::vector<std::string> names;
  };
  // Sort options 1 and 2 give the same order with these customers, so it is option 3, by zip code,
  // that proves the choice matters. The last case enters cycle code 2, which leaves one customer.
  for (const Case& c : {Case{"1Y1-", {"Able Anna", "Baker Ben", "Cole Cara", "Dunn Dora"}},
                        Case{"1N2-", {"Able Anna", "Baker Ben", "Cole Cara", "Dunn Dora"}},
                        Case{"1N3-", {"Dunn Dora", "Cole Cara", "Baker Ben", "Able Anna"}},
                        Case{"22" + kEnter + "Y3-", {"Cole Cara"}}}) {
    SCOPED_TRACE(c.keys);
    // Without this the names of the case before could be counted with those of this one.
    Remove("report.prn");
    EXPECT_TRUE(RunSummary(c.keys).waiting);
    EXPECT_TRUE(OptionsMenuShown());
    EXPECT_EQ(PrintedNames(), c.names);
    EXPECT_FALSE(store_.Exists("TSAC1.1"));
  }
  // Two reports in one run go one after the other to the destination.
  Remove("report.prn");
  // The pause that ends the first kPrintEveryone holds back the keys of the second until the first
  // report is over; typed earlier, they would be dropped. Twice four customers makes the 8 names.
  EXPECT_TRUE(RunSummary(kPrintEveryone + kPrintEveryone).waiting);
  EXPECT_EQ(PrintedNames().size(), 8u);
}

TEST_F(AccountSummaryTest, NoAccountCustomersFound) {
  // The first 2 is the option and 12 the cycle code, which no customer of the fixture has. The
  // search happens only after the printer prompt is answered, and Esc on the message leads to the
  // sort menu, not to the options.
  EXPECT_TRUE(RunSummary("212" + kEnter + "N2-").waiting);
  EXPECT_TRUE(OnScreen("No such Account Customers can be located"));
  EXPECT_TRUE(RunSummary("212" + kEnter + "N2-" + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Sort Option"));
  EXPECT_FALSE(store_.Exists("report.prn"));
}

// A file cut short or emptied is said, never read as empty: department names at
// the start, a customer master that lost its records at the sort, a credit limit
// the report could not read after it.
TEST_F(AccountSummaryTest, DamagedFilesAreSaidNotReadAsEmpty) {
  struct Case {
    const char* what;
    const char* file;
    size_t kept;  // bytes of the file kept
    std::string keys;
    const char* notice;  // the fixed text shown
    const char* why;     // and the reason, in the rows below it
  };
  const Case cases[] = {
      {"department file cut", "ZbDept.Dat", 5 * 256, "", "",
       "Record 6 of ZbDept.Dat is missing: the file ends after record 5"},
      {"customer master emptied", "ZbCust.Mas", 0, "1N2-", "Error Sorting Customers",
       "ZbCust.Mas ends after record 0, but its index has records up to 5: records 1 to 5 are "
       "missing"},
      {"A/R transactions emptied", "ZbArtr.Dat", 0, "", "",
       "ZbArtr.Dat ends after record 0, but its index has records up to "},
      {"credit limits cut", "ZbCred.Dat", 2 * 64, "1Y2-" + testing_support::kPause,
       " * Unreadable Credit Limits Shown As UNREADABLE * ",
       "Record 5 of ZbCred.Dat is missing: the file ends after record 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = store_.Read(c.file);
    store_.Write(c.file, whole.substr(0, c.kept));
    Remove("report.prn");
    ASSERT_TRUE(RunSummary(c.keys).waiting);
    EXPECT_TRUE(OnScreen(c.notice)) << testing_support::ScreenLines(22, 24, 1);
    EXPECT_NE(testing_support::ScreenLines(22, 24, 1).find(c.why), std::string::npos)
        << testing_support::ScreenLines(22, 24, 1);
    store_.Write(c.file, whole);
  }
}

TEST_F(AccountSummaryTest, FailedSortIsShownAndTheSortMenuComesBack) {
  // A folder where the sort output goes: the kit cannot write it.
  std::filesystem::create_directory(store_.path() + "/TSAC1.1");
  EXPECT_TRUE(RunSummary(kPrintEveryone).waiting);
  EXPECT_TRUE(OnScreen("Error Sorting Customers"));
  // The row below the message must name the file that could not be written.
  EXPECT_NE(ScreenRow(23).find("TSAC1.1"), std::string::npos) << ScreenRow(23);
  EXPECT_TRUE(RunSummary(kPrintEveryone + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Sort Option"));
  EXPECT_FALSE(store_.Exists("report.prn"));
  // The clean-up after a failed sort must leave alone what already stood under the output's name.
  EXPECT_TRUE(std::filesystem::is_directory(store_.path() + "/TSAC1.1")) << "nothing deleted";
}

// A store on read-only media: the sort output goes to a folder of the station's own
// in the system's temporary folder, and so does the report on its way to the
// station's printer (here a file outside the store); both are gone once the report
// is over. A report that would stay in the store's print/ cannot be made there, and
// the notice names that.
TEST_F(AccountSummaryTest, ReadOnlyStorePrintsThroughAFolderOfTheStationsOwn) {
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(4096, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  testing_support::TempStore temporary;  // (it enters its directory)
  disk.CopyFrom(store_.path());
  ASSERT_EQ(chdir(disk.path().c_str()), 0);
  ASSERT_TRUE(disk.MakeReadOnly(&why)) << why;
  setenv("TMPDIR", temporary.path().c_str(), 1);
  ProgramRun run = RunSummary(kPrintEveryone);
  EXPECT_TRUE(run.waiting) << run.outcome.message;
  EXPECT_FALSE(OnScreen("Error Sorting Customers")) << ScreenRow(22) << ScreenRow(23);
  EXPECT_FALSE(OnScreen("Not Printed")) << ScreenRow(22) << ScreenRow(23);
  EXPECT_NE(Report().find("Able"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));

  unsetenv("ZEB_PRINTER");
  run = RunSummary(kPrintEveryone);
  unsetenv("TMPDIR");
  EXPECT_TRUE(run.waiting) << run.outcome.message;
  EXPECT_TRUE(OnScreen(" * Account Summary Not Printed * "));
  EXPECT_TRUE(RowsShowMessageStart(
      23, 24, "The report for print/ was not printed: the folder print of the store"))
      << ScreenRow(23) << "|" << ScreenRow(24);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  ASSERT_EQ(chdir(store_.path().c_str()), 0);
}

TEST_F(AccountSummaryTest, WarnsOfAnEmptyTransactionFileAndGoesOn) {
  // A customer with an empty list of transactions replaces the fixture's customers, so the
  // transaction file has nothing in it.
  FixtureCustomer quiet{AccountCustomer("5550001", "Able", "Anna"), {}};
  WriteCustomers({quiet});
  EXPECT_TRUE(RunSummary("").waiting);
  EXPECT_TRUE(OnScreen(" *  Warning  *   No Current Items To Print * "));
  // The warning comes before the options menu and takes the first Esc; the report then still lists
  // the customer, who has no transactions.
  EXPECT_TRUE(RunSummary(kEsc + kPrintEveryone).waiting);
  EXPECT_TRUE(OptionsMenuShown());
  EXPECT_EQ(PrintedNames(), std::vector<std::string>{"Able Anna"});
}

TEST_F(AccountSummaryTest, DestinationThatFailsIsNamedAndNothingIsLost) {
  // Tests may run as root, for whom no permission fails: a full device, a folder
  // that is not there, a printer command that fails.
  struct Case {
    std::string setting;
    std::string named;
  };
  const std::string missing = store_.path() + "/no such folder/report.prn";
  const std::string master = store_.Read("ZbCust.Mas");
  const std::string transactions = store_.Read("ZbArtr.Dat");
  for (const Case& c : {Case{"/dev/full", "/dev/full"}, Case{missing, missing},
                        Case{"|false", "the printer command \"false\""}}) {
    SCOPED_TRACE(c.setting);
    setenv("ZEB_PRINTER", c.setting.c_str(), 1);
    EXPECT_TRUE(RunSummary(kPrintEveryone).waiting);
    EXPECT_EQ(ScreenAt(22, 24, 33), " * Account Summary Not Printed * ");
    // The hint's two rows hold as much of it as they can: with a long path (a long
    // TMPDIR) that is less than the whole.
    EXPECT_TRUE(RowsShowMessageStart(23, 24, "The report for " + c.named + " was not printed:"))
        << ScreenRow(23) << "|" << ScreenRow(24);
    EXPECT_TRUE(RunSummary(kPrintEveryone + kEsc).waiting);
    EXPECT_TRUE(OptionsMenuShown())
        << "the program goes on" << ScreenRow(22) << ScreenRow(23) << ScreenRow(25);
    EXPECT_FALSE(store_.Exists("TSAC1.1"));
  }
  EXPECT_EQ(store_.Read("ZbCust.Mas"), master);
  EXPECT_EQ(store_.Read("ZbArtr.Dat"), transactions);
}

TEST_F(AccountSummaryTest, WithoutTheTransactionIndexNothingIsPrinted) {
  Remove("ZbArtr.IDX");
  EXPECT_TRUE(RunSummary("").waiting);
  const std::string message = " * Command:O     22:Index File Not Created on Open * ";
  EXPECT_TRUE(OnScreen(message)) << ScreenRow(22);
  EXPECT_TRUE(RunSummary(kEsc).waiting);
  EXPECT_TRUE(OptionsMenuShown());
  // With the index missing, the way to the report ends after the detail question: the message
  // returns where the sort menu would come, and another Esc leads back to the options.
  EXPECT_TRUE(RunSummary(kEsc + "1N").waiting);
  EXPECT_TRUE(OnScreen(message)) << "shown again instead of the report";
  EXPECT_TRUE(RunSummary(kEsc + "1N" + kEsc).waiting);
  EXPECT_TRUE(OptionsMenuShown());
  Install("E$P42");
  EXPECT_TRUE(RunSummary(kEsc + "1N" + kEsc + kEsc).Started("E$P42"))
      << "closes without a message for the index that did not open";
  EXPECT_FALSE(store_.Exists("report.prn"));
  EXPECT_FALSE(store_.Exists("TSAC1.1"));
}

TEST_F(AccountSummaryTest, AnIndexThatFailsForEveryLookupStopsTheReportSayingHowFar) {
  std::string index = store_.Read("ZbArtr.IDX");
  // The substr below throws if the index is shorter than the 1024 bytes to be overwritten.
  ASSERT_GE(index.size(), 1024u);
  // Only the first 1024 bytes change and the file keeps its size. The index still opens, so the
  // failure shows at the first lookup and not at the start.
  store_.Write("ZbArtr.IDX", std::string(1024, '\xFF') + index.substr(1024));
  EXPECT_TRUE(RunSummary(kPrintEveryone).waiting);
  EXPECT_TRUE(OnScreen(":Index Read Error - End of File * ")) << ScreenRow(22);
  // This Esc answers the index error; the notice that the report stopped comes after it and needs
  // an Esc of its own.
  EXPECT_TRUE(RunSummary(kPrintEveryone + kEsc).waiting);
  EXPECT_EQ(ScreenAt(22, 17, 46), " * Account Summary Stopped After Customer 1 * ");
  EXPECT_NE(ScreenRow(23).find("The A/R index failed at customer 5550001 (status 27)"),
            std::string::npos)
      << ScreenRow(23);
  // The two runs above have each left a report, and the checks below expect the output of a single
  // run.
  Remove("report.prn");
  EXPECT_TRUE(RunSummary(kPrintEveryone + kEsc + testing_support::kPause + kEsc).waiting);
  EXPECT_TRUE(OptionsMenuShown());
  // The printer is type 1: normal pitch (CHR 18) and the form feed end the paper.
  EXPECT_TRUE(Report().ends_with(
      "=\r\n* * *  REPORT STOPPED AFTER CUSTOMER 1, 5550001: THE A/R INDEX FAILED  * * *\r\n"
      "\x12\f\r\n"))
      << Report();
  // The customer whose lookup failed is still on the paper, which is why the notice says after
  // customer 1.
  EXPECT_EQ(PrintedNames(), std::vector<std::string>{"Able Anna"});
}

TEST_F(AccountSummaryTest, AnIndexErrorOfOneCustomerIsShownAndTheReportGoesOn) {
  // A code holding "\\" ends a field of the A/R index's command text: his lookup is
  // refused, and only his. Without a zip code he comes first in zip code order.
  {
    const data::FileLocation master =
        startup::ResolveFile(state_.file_table, startup::kCustomerFile);
    platform::RandomFile file;
    ASSERT_TRUE(file.Open(master.data_path, master.record_length).ok());
    ASSERT_TRUE(data::WriteCustomer(file, 6, AccountCustomer("AB\\CD", "Odd", "Otto")).ok());
  }
  const std::string by_zip_code = "1N3-" + testing_support::kPause;
  EXPECT_TRUE(RunSummary(by_zip_code).waiting);
  EXPECT_NE(ScreenRow(22).find(" 8:"), std::string::npos) << ScreenRow(22);
  EXPECT_NE(ScreenRow(22).find("Bad Command String"), std::string::npos) << ScreenRow(22);
  Remove("report.prn");
  EXPECT_TRUE(RunSummary(by_zip_code + kEsc).waiting);
  EXPECT_EQ(ScreenAt(22, 16, 48), " * Unreadable Records Left Out Of The Summary * ");
  EXPECT_NE(ScreenRow(23).find("customer AB\\CD could not be looked up (status 8)"),
            std::string::npos)
      << ScreenRow(23);
  EXPECT_EQ(PrintedNames(), (std::vector<std::string>{"Odd Otto", "Dunn Dora", "Cole Cara",
                                                      "Baker Ben", "Able Anna"}));
  const std::string report = Report();
  EXPECT_NE(report.find("CHK 101"), std::string::npos) << "the customers after print whole";
  EXPECT_NE(report.find("TOTAL CUSTOMERS           5"), std::string::npos);
  EXPECT_TRUE(RunSummary(by_zip_code + kEsc + testing_support::kPause + kEsc).waiting);
  EXPECT_TRUE(OptionsMenuShown());
}

TEST_F(AccountSummaryTest, EscWhilePrintingAsksAndYesStopsTheReport) {
  // Typed while the report printed: the first look at the keys comes after the
  // first customer.
  const std::string stop = "1N2-" + kEsc + "Y";
  // kPrintEveryone would not do here: its pause would hold Esc and Y back until the report had
  // ended, leaving nothing to stop.
  EXPECT_TRUE(RunSummary(stop).waiting);
  EXPECT_EQ(ScreenAt(22, 17, 46), " * Account Summary Stopped After Customer 1 * ");
  EXPECT_EQ(PrintedNames(), std::vector<std::string>{"Able Anna"});
  // The first customer is finished down to the closing rule of 125 signs before the stop line.
  // Unlike the stop after an index failure, this line gives no cause.
  EXPECT_TRUE(Report().ends_with(
      "* * * * NO ACTIVITY * * * *\r\n" + std::string(125, '=') +
      "\r\n* * *  REPORT STOPPED AFTER CUSTOMER 1, 5550001  * * *\r\n\x12\f\r\n"))
      << Report();
  EXPECT_TRUE(RunSummary(stop + testing_support::kPause + kEsc).waiting);
  EXPECT_TRUE(OptionsMenuShown());
  EXPECT_FALSE(store_.Exists("TSAC1.1"));
}

TEST_F(AccountSummaryTest, EscAndNoGoOnAndKeysTypedWhilePrintingAreDropped) {
  // "2" would choose a billing cycle, had it been kept for the options menu.
  EXPECT_TRUE(RunSummary("1N2-x" + kEsc + "N2").waiting);
  EXPECT_TRUE(OptionsMenuShown());
  EXPECT_FALSE(OnScreen("Enter Billing Cycle Code"));
  EXPECT_EQ(PrintedNames(),
            (std::vector<std::string>{"Able Anna", "Baker Ben", "Cole Cara", "Dunn Dora"}));
  EXPECT_NE(Report().find("TOTAL CUSTOMERS           4"), std::string::npos);
}

TEST_F(AccountSummaryTest, RefusesACustomerMasterOfShortRecords) {
  std::string table = store_.Read(data::store::kFileTableFile);
  std::string entry = table.substr(0, table.find("\r\n"));
  size_t length = entry.find(",256,");
  ASSERT_NE(length, std::string::npos) << entry;
  SetFileTableEntry(startup::kCustomerFile, entry.replace(length, 5, ",128,"));
  ProgramRun run = RunSummary("");
  EXPECT_TRUE(run.Ended());
  EXPECT_NE(run.outcome.message.find("ZbCust.Mas"), std::string::npos) << run.outcome.message;
}

}  // namespace
}  // namespace ar_summary_testing

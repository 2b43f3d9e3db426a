// The account summary's fixture: the shared program fixture (tests/support) with
// the report going to a file of the store, a way to replace the demo's customers
// and A/R transactions with a few of the test's own, and runs of E$ACS1 and of the
// printing alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ar_summary/ar_summary.h"
#include "data/ar_transaction.h"
#include "data/customer.h"
#include "tests/support/program_fixture.h"

namespace ar_summary_testing {

using testing_support::ProgramRun;

// A customer of the test's store and the A/R transactions of his period, in the
// order they are keyed (each gets the next sequence number of his date).
struct FixtureCustomer {
  data::CustomerRecord record;
  std::vector<data::ArTransaction> lines;
};

// An account customer in use ("O", "A") of billing cycle 1, branch 01, terms 30,
// no credit limit, with every amount 0.
data::CustomerRecord AccountCustomer(const std::string& code, const std::string& name,
                                     const std::string& name2);
data::ArTransaction Line(const std::string& kind, const std::string& date,
                         const std::string& reference, const std::string& amount,
                         const std::string& first_amount = "0", int department = 0);

// Five customers, record numbers 1 to 5: Able Anna (no activity, past due), Baker
// Ben (two payments and a charge, credit limit below his balance), Cole Cara (cycle
// 2), Dunn Dora (code ABCDE, amounts too wide for the report) of cycle 1, and Eve
// Ezra, deleted. Their zip codes run the other way: Dunn's is the lowest.
std::vector<FixtureCustomer> FixtureCustomers();

// The report of the printing alone, as the station's printer received it.
struct Printed {
  bool done = false;  // PrintAccountSummary said the whole report was printed
  ProgramRun run;
};

class SummaryTest : public testing_support::ProgramTest {
 protected:
  // The demo store, with the report going to report.prn in it.
  void SetUp() override;
  void TearDown() override;

  // Replaces the customer master and the A/R transaction file, with their indexes,
  // by these customers: record numbers 1, 2, ... in this order.
  void WriteCustomers(const std::vector<FixtureCustomer>& customers);
  // The station's sort output listing these customer record numbers.
  void WriteSortOutput(const std::vector<uint16_t>& records);

  // E$ACS1 from its start with the keys typed ahead.
  ProgramRun RunSummary(const std::string& keys);
  // Start-up, the key tables, the control texts of the printer type, the summary's files opened as
  // the program opens them, and the printing of the sort output written before
  // (count records of it). Type 0 sets no control texts: the report is plain text.
  // With frames, rows 22 and 25 of each screen the program shows (a line end between
  // them).
  Printed PrintOnly(const ar_summary::ReportChoices& choices, uint16_t count, int printer_type = 0,
                    const std::string& keys = "", std::vector<std::string>* frames = nullptr);

  // What reached report.prn, and its lines (split at CR LF, the last line end
  // dropped).
  std::string Report();
  std::vector<std::string> ReportLines();

  std::string report_path_;
};

}  // namespace ar_summary_testing

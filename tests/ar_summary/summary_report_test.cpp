// The report's layout from records alone: page breaks before a customer line and
// before a transaction, and the store heading on the header line.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "ar_summary/ar_summary.h"
#include "data/printer_texts.h"
#include "platform/settings/clock.h"
#include "services/station_settings.h"
#include "startup/startup.h"

namespace {

using ar_summary::SummaryReport;

class SummaryReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.settings[services::kStoreHeading] = "Sparkle Dry Cleaners";
    state_.today_text = "03/14/26";
    std::tm moment = {};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 2;
    moment.tm_mday = 14;
    moment.tm_hour = 10;
    platform::FixClock(std::mktime(&moment));
  }
  void TearDown() override { platform::FixClock(std::nullopt); }

  static data::CustomerRecord Customer(int n) {
    data::CustomerRecord c;
    c.status = "O";
    c.type = "A";
    c.code = "555" + std::to_string(1000 + n);
    c.name = "Customer";
    c.name2 = std::to_string(n);
    return c;
  }
  static data::ArTransaction Charge() {
    data::ArTransaction t;
    t.branch = "01";
    t.kind = "4";
    t.date = "031026";
    t.reference = "T1";
    t.amount = 5;
    return t;
  }

  // Customers with the given numbers of transactions, then the totals; the pages
  // of the report (split at its form feeds), each as its lines.
  std::vector<std::vector<std::string>> Pages(const std::vector<int>& transactions) {
    data::DepartmentNames departments;
    SummaryReport report(state_, {.print_everyone = true}, departments);
    report.Begin();
    for (size_t n = 0; n < transactions.size(); ++n) {
      report.AddCustomer(Customer(static_cast<int>(n + 1)), 0);
      for (int t = 0; t < transactions[n]; ++t) report.AddTransaction(Charge());
      report.EndCustomer();
    }
    report.End();
    std::string output = report.TakeOutput();
    std::vector<std::vector<std::string>> pages(1);
    size_t start = 0;
    for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = output.substr(start, end - start);
      if (line == "\f") {
        pages.emplace_back();
      } else {
        pages.back().push_back(line);
      }
    }
    pages.pop_back();  // after the last form feed
    return pages;
  }

  // The page whose lines hold the text, from 1; 0 when none does.
  static int PageOf(const std::vector<std::vector<std::string>>& pages, const std::string& text) {
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const std::string& line : pages[p]) {
        if (line.find(text) != std::string::npos) return static_cast<int>(p + 1);
      }
    }
    return 0;
  }

  // The store heading and today's date of the page headers.
  startup::ProgramState state_;
};

TEST_F(SummaryReportTest, NewPageBeforeACustomerLinePastLine50) {
  // A customer without activity takes 4 lines, one with three transactions 5; the
  // page header 5. The last customer's line comes after 50 lines, or after 51.
  struct Case {
    std::vector<int> before;
    int page;
  };
  std::vector<int> fifty(10, 0);
  fifty.push_back(3);
  std::vector<int> fifty_one(4, 0);
  fifty_one.insert(fifty_one.end(), 6, 3);
  for (const Case& c : {Case{fifty, 1}, Case{fifty_one, 2}}) {
    std::vector<int> customers = c.before;
    customers.push_back(0);
    auto pages = Pages(customers);
    std::string last = "Customer " + std::to_string(customers.size());
    EXPECT_EQ(PageOf(pages, last), c.page) << c.before.size() << " customers before";
    if (c.page == 2) {
      EXPECT_EQ(pages[1][2].substr(0, 6), "BCYC: ");
      EXPECT_NE(pages[1][2].find("PAGE: 2"), std::string::npos);
      EXPECT_EQ(pages[1][5].substr(11, last.size()), last) << "first after the header";
    }
  }
}

TEST_F(SummaryReportTest, NewPageBeforeATransactionPastLine50) {
  // Header 5, customer line and past-due line 2: 44 lines of two transactions end
  // page 1 at line 51, and the 89th transaction begins page 2 on the left.
  auto pages = Pages({101});
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 51u);
  EXPECT_GT(pages[0][50].size(), 63u) << "page 1 ends with a full line";
  EXPECT_EQ(pages[1][4], std::string(125, '='));
  EXPECT_EQ(pages[1][5].substr(0, 16), "B01   Charge   0");
  EXPECT_EQ(pages[1].size(), 5u + 7 + 1 + 7) << "header, 6 full lines and 1 open, rule, totals";
}

TEST_F(SummaryReportTest, StoreHeadingIsCentredAndCutToItsRoom) {
  // Centred between the time and DATE: at column 112 while a blank is left on
  // either side; longer, it starts where the time ends and pushes the date on, up
  // to the line's last column, 125.
  struct Case {
    size_t length;
    int column;  // where the heading starts
    size_t shown;
    int date_column;
  };
  for (const Case& c : {Case{20, 53, 20, 112}, Case{27, 49, 27, 112}, Case{96, 15, 96, 112},
                        Case{97, 14, 97, 112}, Case{99, 14, 99, 113}, Case{120, 14, 99, 113}}) {
    SCOPED_TRACE(c.length);
    state_.settings[services::kStoreHeading] = std::string(c.length, 'H');
    auto pages = Pages({});
    const std::string& line = pages[0][1];
    EXPECT_EQ(line.substr(0, 13), "TIME:10:00 AM");
    EXPECT_EQ(line.find('H'), static_cast<size_t>(c.column - 1));
    EXPECT_EQ(line.find_last_of('H') - line.find('H') + 1, c.shown);
    EXPECT_EQ(line.substr(static_cast<size_t>(c.date_column - 1)), "DATE:03/14/26");
    EXPECT_LE(line.size(), 125u);
  }
}

TEST_F(SummaryReportTest, AmountsTooWideForTheirColumnStayUnderTheirHeadings) {
  // The overflow mark "%" stays; the amount shows in whole dollars, thousands or
  // millions within its 9 columns, so that the columns after it do not move.
  struct Case {
    const char* amount;
    const char* shown;
  };
  const Case cases[] = {
      {"999999.99", "999999.99"},    {"999999.995", " %1000000"},     {"-99999.99", "-99999.99"},
      {"-100000", " %-100000"},      {"12345678.49", "%12345678"},    {"123456789", " %123457K"},
      {"-98765432109", " %-98765M"}, {"98765432109876", "%%%%%%%%%"},
  };
  for (const Case& c : cases) {
    data::DepartmentNames departments;
    SummaryReport report(state_, {.print_everyone = true}, departments);
    data::CustomerRecord customer = Customer(1);
    customer.balance = base::BcdReal::Parse(c.amount);
    customer.age1 = 1;
    report.AddCustomer(customer, 0);
    const std::string output = report.TakeOutput();
    const std::string line = output.substr(0, output.find("\r\n"));
    EXPECT_EQ(line.size(), 122u) << c.amount << ": " << line;
    EXPECT_EQ(line.substr(line.size() - 9), c.shown) << c.amount;
    EXPECT_EQ(line.substr(41, 9), "     1.00") << "AGE 1 under its heading";
  }
}

}  // namespace

#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/clock.h"
#include "tests/support/temp_store.h"

namespace {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm moment = {};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 22;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    platform::FixClock(std::mktime(&moment));
  }
  void TearDown() override {
    platform::FixClock(std::nullopt);
    unsetenv("ZEB_PRINTER");
  }

  // Prints one report to the destination the setting names; the status of the
  // first step that failed, or of the close.
  platform::Status Print(const std::string& bytes, std::string* destination = nullptr) {
    platform::PrinterJob job;
    platform::Status status = job.Open("E$ACS1");
    if (status.ok()) status = job.Write(bytes);
    platform::Status closed = job.Close();
    if (destination != nullptr) *destination = job.destination();
    return status.ok() ? closed : status;
  }

  testing_support::TempStore store_;
};

TEST_F(PrinterTest, EachReportGetsAFileOfItsOwnUnderPrint) {
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string destination;
    ASSERT_TRUE(Print("report " + std::to_string(i) + "\f", &destination).ok());
    names.insert(destination);
  }
  EXPECT_EQ(names, (std::set<std::string>{"print/E_ACS1-20261222-090507.prn",
                                          "print/E_ACS1-20261222-090507-2.prn",
                                          "print/E_ACS1-20261222-090507-3.prn"}));
  EXPECT_EQ(store_.Read("print/E_ACS1-20261222-090507-2.prn"), "report 1\f");
  struct stat st = {};
  ASSERT_EQ(stat((store_.path() + "/print/E_ACS1-20261222-090507.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u) << "readable by the store's users only";
}

TEST_F(PrinterTest, APathIsAppendedToAndACommandReceivesTheBytes) {
  setenv("ZEB_PRINTER", (store_.path() + "/lpt1").c_str(), 1);
  ASSERT_TRUE(Print("one\f").ok());
  ASSERT_TRUE(Print("two\f").ok());
  EXPECT_EQ(store_.Read("lpt1"), "one\ftwo\f");

  std::string command = "|dd status=none of=" + store_.path() + "/piped";
  setenv("ZEB_PRINTER", command.c_str(), 1);
  std::string bytes(200000, 'x');  // more than a pipe holds at once
  ASSERT_TRUE(Print(bytes).ok());
  EXPECT_EQ(store_.Read("piped"), bytes);
}

TEST_F(PrinterTest, DestinationsThatFailAreReportedNamingThem) {
  std::filesystem::create_directory(store_.path() + "/folder");
  struct Case {
    std::string setting;
    std::string named;  // the message names the destination
  };
  const Case cases[] = {
      {"|false", "\"false\""},
      {"|head -c 10", "\"head -c 10\""},  // ends before the report does
      {"|no-such-printer-program -o raw", "no-such-printer-program"},
      {"|", "ZEB_PRINTER"},
      {"/dev/full", "/dev/full"},
      {store_.path() + "/folder", "/folder"},
      {store_.path() + "/missing/lpt1", "/missing/lpt1"},
  };
  for (const Case& c : cases) {
    setenv("ZEB_PRINTER", c.setting.c_str(), 1);
    platform::Status status = Print(std::string(100000, 'x') + "\f");
    EXPECT_FALSE(status.ok()) << c.setting;
    EXPECT_NE(status.message().find(c.named), std::string::npos)
        << c.setting << ": " << status.message();
  }
}

TEST_F(PrinterTest, SettingCheckedBeforePrinting) {
  setenv("ZEB_PRINTER", "|no-such-printer-program", 1);
  EXPECT_FALSE(platform::CheckPrinterSetting().ok());
  setenv("ZEB_PRINTER", "|lp -o raw", 1);
  EXPECT_EQ(platform::CheckPrinterSetting().ok(), std::filesystem::exists("/usr/bin/lp"));
  setenv("ZEB_PRINTER", "/dev/null", 1);
  EXPECT_TRUE(platform::CheckPrinterSetting().ok());
}

}  // namespace

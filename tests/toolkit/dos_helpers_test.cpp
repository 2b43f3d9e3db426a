/*
 * Checks the drive helpers and the pending command tail against real directories and real process
 * state. The fixture makes one directory each for D: and E: under a temporary store and points the
 * ZEB_DRIVE_ variables at them, while C: is the store itself. Variables and current drive outlive
 * a test, so they are put back after each one.
 */
#include "toolkit/dos_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/temp_store.h"

namespace {

class DosHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char d : {'D', 'E'}) {
      std::string dir = store_.path() + "/drive" + d;
      mkdir(dir.c_str(), 0755);
      setenv((std::string("ZEB_DRIVE_") + d).c_str(), dir.c_str(), 1);
    }
  }
  void TearDown() override {
    unsetenv("ZEB_DRIVE_D");
    unsetenv("ZEB_DRIVE_E");
    unsetenv("ZEB_DRIVE_F");
    // CurrentDrive expects to start on C:, so a drive chosen by one test must not survive it.
    toolkit::SetDrive("C");
  }
  void Put(char drive, const std::string& name) {
    std::ofstream(store_.path() + "/drive" + drive + "/" + name) << "x";
  }

  testing_support::TempStore store_;
};

TEST_F(DosHelpersTest, CurrentDrive) {
  // GetDrive replaces just the first character, so "xyz" becomes "Cyz".
  std::string text = "xyz";
  toolkit::GetDrive(text);
  EXPECT_EQ(text, "Cyz");

  toolkit::SetDrive("d:");
  toolkit::GetDrive(text);
  EXPECT_EQ(text, "Dyz");

  // F: has a variable but no directory behind it, and "1" is no drive letter; both requests leave
  // D: current.
  setenv("ZEB_DRIVE_F", "/nonexistent/drive", 1);
  toolkit::SetDrive("F");
  toolkit::SetDrive("1");
  toolkit::GetDrive(text);
  EXPECT_EQ(text, "Dyz") << "a drive that is not there stays unchosen";
}

TEST_F(DosHelpersTest, FindFileDriveSearchesFromC) {
  Put('D', "Cust.Mas");
  Put('E', "CUST.MAS");
  Put('E', "ONLYE.DAT");
  // The answer overwrites the first character of the name: the letter of the first drive that has
  // the file, or '?' when none has. An empty text grows to "?".
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"cust.mas", "Dust.mas"},          // present on D: and E:, not in the store (C:)
      {"  E:CUST.MAS", "D E:CUST.MAS"},  // the drive given does not limit the search
      {"ONLYE.DAT", "ENLYE.DAT"},       {"*.DAT", "E.DAT"},       {"cu?t.mas", "Du?t.mas"},
      {"MISSING.DAT", "?ISSING.DAT"},   {"        ", "?       "}, {"", "?"},
      {"1:CUST.MAS", "?:CUST.MAS"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    toolkit::FindFileDrive(text);
    EXPECT_EQ(text, c.want) << "\"" << c.text << "\"";
  }
}

TEST_F(DosHelpersTest, CommandTailForTheNextProgram) {
  toolkit::ClearCommandTail();
  EXPECT_EQ(toolkit::PendingCommandTail(), "");
  toolkit::SetCommandTail("QTMTEST E$ZEB   ");
  EXPECT_EQ(toolkit::PendingCommandTail(), "QTMTEST E$ZEB   ");
  // 126 characters are kept and the rest is cut without an error.
  toolkit::SetCommandTail(std::string(200, 'a'));
  EXPECT_EQ(toolkit::PendingCommandTail(), std::string(126, 'a'));
  toolkit::SetCommandTail("");
  EXPECT_EQ(toolkit::PendingCommandTail(), "");
}

}  // namespace

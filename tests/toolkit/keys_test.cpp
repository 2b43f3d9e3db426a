#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/program/program.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/toolkit_state.h"

namespace {

using toolkit::TranslateKey;

class KeysTest : public testing_support::ToolkitTest {
 protected:
  // The name a code text finds under a mask, or "-" when none.
  static std::string Find(const std::string& mask, const std::string& code) {
    std::string name;
    return TranslateKey(mask, code, name) ? name : "-";
  }

  platform::ProgramOutcome Load(const std::string& content) {
    store_.Write("KEYS.MAS", content);
    return platform::RunHeadless([] { toolkit::LoadKeyTables("KEYS.MAS"); });
  }
};

// Every key a screen of the suite names, found under the mask that screen sets.
TEST_F(KeysTest, DefaultTablesServeEveryPromptOfTheSuite) {
  struct Case {
    const char* mask;
    const char* code;
    const char* name;
  } cases[] = {
      {"1", "27", "ESC"},             // every Esc prompt
      {"12", "43", "PLUS"},           // "Press <+> For More...."
      {"10005", "45", "HYPHEN"},      // "Ready Printer With Paper...Press <->"
      {"0004", "13", "CR"},           // "No More ...Press <Enter>"
      {"1034007001", "9", "TAB"},     // sales forms "then press <Tab>"
      {"1204507801", "073", "PGUP"},  // station list paging
      {"1204507801", "081", "PGDN"},
      {"1204507801", "32", "SPCBR"},
      {"1004007001", "072", "UP"},  // the grid default
      {"1004007001", "080", "DOWN"},
      {"1004007001", "075", "LFT"},
      {"1004007001", "077", "RHT"},
      {"1004007001", "13", "CR"},
      {"1004007001", "9", "TAB"},
      {"1004007001", "081", "PGDN"},
      {"000001", "42", "STAR"},
      {"1", "13", "-"},  // Esc prompts ignore every other key
      {"1", "072", "-"},
      {"12", "45", "-"},
      {"", "27", "-"},  // no mask, no table key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.mask, c.code), c.name) << c.mask << " " << c.code;
  }
  EXPECT_EQ(toolkit::Toolkit().key_tables.count, 10);
}

// Tables 1, 4, 7 and 10 are on in every grid, and a key found there ends a form
// when typed first: no printable character may be among them.
TEST_F(KeysTest, EveryGridLetsAnyPrintableCharacterStartAValue) {
  for (int ch = 32; ch <= 126; ++ch) {
    EXPECT_EQ(Find("1004007001", std::to_string(ch)), "-") << "character " << ch;
  }
}

TEST_F(KeysTest, ExtendedAndOrdinaryCodesDoNotCollide) {
  EXPECT_EQ(Find("1004007001", "072"), "UP");
  EXPECT_EQ(Find("1004007001", "72"), "-") << "the letter H is not Up";
}

TEST_F(KeysTest, TablesAreSearchedInMaskOrderFirstMatchWins) {
  ASSERT_TRUE(Load("3\r\n1,0,2\r\n27,FIRST\r\n27,THIRD\r\n65,LETTER\r\n").kind ==
              platform::ProgramOutcome::Kind::kEnded);
  EXPECT_EQ(Find("101", "27"), "FIRST");
  EXPECT_EQ(Find("001", "27"), "THIRD");
  EXPECT_EQ(Find("011", "65"), "LETTER") << "an empty table finds nothing, the next one is asked";
  EXPECT_EQ(Find("010", "27"), "-");
}

TEST_F(KeysTest, TablesWrittenOutOfOrderAreSortedWhenLoaded) {
  Load("1\r\n5\r\n081,PGDN\r\n9,TAB\r\n130,E ACUTE\r\n072,UP\r\n27,ESC\r\n");
  for (const char* code : {"9", "27", "072", "081", "130"}) {
    EXPECT_NE(Find("1", code), "-") << code;
  }
  EXPECT_EQ(toolkit::Toolkit().key_tables.entries[1][1].code, "9");
  EXPECT_EQ(toolkit::Toolkit().key_tables.entries[1][5].code, "130");
}

TEST_F(KeysTest, UndefinedTableStopsTheProgram) {
  platform::ProgramOutcome outcome = platform::RunHeadless([] {
    std::string name;
    TranslateKey("00000000001", "27", name);
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.message, " TABLE STRING REFERS TO UNDEFINED TABLE");
}

TEST_F(KeysTest, MissingOrDamagedKeyFileEndsWithOneMessageNamingIt) {
  platform::ProgramOutcome missing =
      platform::RunHeadless([] { toolkit::LoadKeyTables("NOKEYS.MAS"); });
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.message, "Cannot read NOKEYS.MAS: No such file or directory");

  for (const char* damaged :
       {"", "x\r\n", "2\r\n1\r\n", "1\r\n2\r\n27,ESC\r\n13\r\n", "-1\r\n", "1\r\n1000\r\n"}) {
    platform::ProgramOutcome outcome = Load(damaged);
    EXPECT_EQ(outcome.status, 1) << damaged;
    EXPECT_NE(outcome.message.find("KEYS.MAS"), std::string::npos) << outcome.message;
  }
  EXPECT_EQ(Find("1", "27"), "ESC") << "a damaged file leaves the loaded tables as they were";
}

// A toolkit state put in use for a while starts as a program does, with no key
// tables, the first colour and the double-line box pieces; what is loaded and set
// in it stays there, and the state before is in use again, as it was, once it ends.
TEST_F(KeysTest, AToolkitStateOfItsOwnLeavesTheOneBeforeAsItWas) {
  toolkit::SetColor(toolkit::Color::kReverse);
  {
    toolkit::ScopedToolkit own;
    EXPECT_EQ(toolkit::Toolkit().key_tables.count, 0);
    EXPECT_EQ(toolkit::CurrentAttribute(), 0x02);
    ASSERT_EQ(Load("1\r\n1\r\n27,QUIT\r\n").status, 0);
    EXPECT_EQ(Find("1", "27"), "QUIT");
    toolkit::SetColor(toolkit::Color::kBright);
  }
  EXPECT_EQ(Find("1", "27"), "ESC");
  EXPECT_EQ(toolkit::Toolkit().key_tables.count, 10);
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x70);
}

}  // namespace

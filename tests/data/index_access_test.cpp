#include "data/index_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "platform/program/program.h"
#include "startup/startup.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace {

using testing_support::ScreenRow;

// An index of 20-byte keys beside the data file CUST.DAT, opened as file 1.
class IndexAccessTest : public testing_support::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    data::indexkit::ResetKit();
    ASSERT_TRUE(data::indexkit::CreateIndex("C:CUST.IDX", 20, 1, 'A').ok());
    startup::InstallIndexNotices();
    Open();
  }
  // Opens file 1 (again), with the settings as they stand.
  void Open() {
    data::FileLocation file;
    file.data_path = "C:CUST.DAT";
    file.index_path = "C:CUST.IDX";
    file.record_length = 64;
    ASSERT_EQ(data::IndexOpen(1, file).status, 0);
  }
  void TearDown() override {
    data::indexkit::ResetKit();
    data::DataFiles[1].Close();
  }

  data::IndexResult Keyed(std::string letter, const std::string& key) {
    return data::IndexKeyed(letter, 1, key);
  }

  // The notice band holds the text (ShowNotice centres it).
  void ExpectNotice(const std::string& text) {
    EXPECT_NE(ScreenRow(22).find(text.substr(0, text.find_last_not_of(' ') + 1)), std::string::npos)
        << "row 22: " << ScreenRow(22);
  }
};

TEST_F(IndexAccessTest, OpenSendsNetworkModeThenTheOpenAndOpensTheDataFile) {
  EXPECT_EQ(data::IndexCommand, "O\\C:CUST.IDX\\1");
  EXPECT_TRUE(data::DataFiles[1].is_open());
  EXPECT_EQ(data::DataFiles[1].record_length(), 64);
  EXPECT_TRUE(store_.Exists("CUST.DAT"));
}

TEST_F(IndexAccessTest, CommandTextsOfEachRoutine) {
  std::string letter = "i";
  data::IndexResult inserted = data::IndexKeyed(letter, 1, "SMITH");
  EXPECT_EQ(letter, "I") << "upper-cased in the caller's variable";
  EXPECT_EQ(data::IndexCommand, "I\\1\\SMITH");
  EXPECT_EQ(inserted.record, 1);

  std::string get = "g";
  data::IndexResult found = data::IndexKeyed(get, 1, "SM", "");
  EXPECT_EQ(data::IndexCommand, "G\\1\\1\\SM") << "an empty key number sends 1";
  EXPECT_EQ(found.status, 0);
  EXPECT_TRUE(found.failure.ok());
  EXPECT_EQ(found.record, 1);

  std::string after = "a";
  EXPECT_EQ(data::IndexAfter(after, 1, "SMITH", 0).status, 15);
  EXPECT_EQ(data::IndexCommand, "A\\1\\1\\1\\SMITH") << "record 0 is sent as 1";
  data::IndexAfter(after, 1, "SMITH", 7);
  EXPECT_EQ(data::IndexCommand, "A\\1\\7\\1\\SMITH") << "the record given is sent";

  data::IndexReplaceKey(1, 1, 1, "SMITH", "SMYTHE");
  EXPECT_EQ(data::IndexCommand, "R\\1\\1\\1\\SMITH\\SMYTHE");
  std::string first = "f";
  data::IndexResult first_entry = data::IndexWithKeyNumber(first, "1", "1");
  EXPECT_EQ(data::IndexCommand, "F\\1\\1");
  EXPECT_EQ(data::IndexCurrentKey(first_entry, 1, 20), "SMYTHE");

  std::string remove = "D";
  EXPECT_EQ(data::IndexKeyed(remove, 1, "SMYTHE", "1", first_entry.record).status, 0);
  EXPECT_EQ(data::IndexCommand, "D\\1\\Y\\1\\SMYTHE");
  std::string close = "k";
  data::IndexPlain(close, 1);
  EXPECT_EQ(data::IndexCommand, "K\\1");
}

TEST_F(IndexAccessTest, SearchesThatFindNothingShowNoMessage) {
  data::IndexResult nobody = Keyed("G", "NOBODY");
  EXPECT_EQ(nobody.status, 16);
  EXPECT_TRUE(nobody.failure.ok()) << "finding nothing is no failure";
  Keyed("I", "JONES");
  EXPECT_EQ(Keyed("G", "SMITH").status, 15);
  EXPECT_EQ(Keyed("G", "ADAMS").status, 13);
  EXPECT_EQ(ScreenRow(22), "") << "no key was waited for either";
}

TEST_F(IndexAccessTest, ReadErrorOnGIsShownAndConfirmedWithEsc) {
  std::string map = store_.Read("CUST.MAP");
  map[11] = 1;  // H no longer fits the key length
  store_.Write("CUST.MAP", map);
  Type("x\x1b");
  data::IndexResult read = Keyed("G", "SMITH");
  EXPECT_EQ(read.status, 27);
  EXPECT_NE(read.failure.message().find("CUST.IDX"), std::string::npos) << read.failure.message();
  ExpectNotice(" * Command:G     27:Index Read Error - End of File * ");
}

// The kit's own text stays in the band; the file and the system's reason go below.
TEST_F(IndexAccessTest, FailuresNameTheFileAndTheReasonBelowTheNotice) {
  data::FileLocation gone;
  gone.data_path = "C:GONE.DAT";
  gone.index_path = "C:GONE.IDX";
  gone.record_length = 64;
  Type("\x1b\x1b");
  data::IndexResult opened = data::IndexOpen(2, gone);
  EXPECT_EQ(opened.status, 22);
  ExpectNotice(" * Command:O     22:Index File Not Created on Open * ");
  EXPECT_TRUE(testing_support::RowsShowMessageStart(
      23, 24, "Cannot open " + store_.path() + "/GONE.IDX: No such file or directory"))
      << ScreenRow(23) << "|" << ScreenRow(24);
  data::DataFiles[2].Close();

  std::string map = store_.Read("CUST.MAP");
  map[11] = 1;
  store_.Write("CUST.MAP", map);
  Type("\x1b");
  Keyed("G", "SMITH");
  ExpectNotice(" * Command:G     27:Index Read Error - End of File * ");
  EXPECT_TRUE(testing_support::RowsShowMessageStart(23, 24, store_.path() + "/CUST.IDX: "))
      << ScreenRow(23) << "|" << ScreenRow(24);
  EXPECT_LE(ScreenRow(23).size(), 80u);
}

// A journal left by a station that stopped, found beside a copy of the index put
// back since: set aside, and the operator is told, naming both files. The journal
// serves where flushes are off.
TEST_F(IndexAccessTest, JournalSetAsideIsShownNamingBothFiles) {
  testing_support::ScopedEnv journal("ZEB_SYNC", "off");
  data::indexkit::ResetKit();
  Open();
  std::string index = store_.Read("CUST.IDX");
  std::string map = store_.Read("CUST.MAP");
  Keyed("I", "JONES");
  testing_support::DropChangesAfter(3, false);
  Keyed("I", "SMITH");
  testing_support::StopDroppingChanges();
  ASSERT_TRUE(testing_support::LiveJournalAt("CUST.JNL"));
  store_.Write("CUST.IDX", index);
  store_.Write("CUST.MAP", map);
  Type("\x1b");
  EXPECT_EQ(Keyed("G", "JONES").status, 16) << "the copy, as it stands";
  ExpectNotice(" * Index Journal Set Aside * ");
  EXPECT_TRUE(testing_support::RowsShowMessageStart(23, 24,
                                                    "The journal " + store_.path() +
                                                        "/CUST.JNL was not written for " +
                                                        store_.path() + "/CUST.IDX as it stands"))
      << ScreenRow(23) << "|" << ScreenRow(24);
  EXPECT_TRUE(store_.Exists("CUST.JNL.set-aside"));
}

TEST_F(IndexAccessTest, NoticeFormsByStatus) {
  struct Case {
    int status;
    std::string notice;
  };
  for (const Case& c : {Case{2, " * Command:G     2:Index  * "},
                        Case{8, " * Command:G     8:Index Bad Command String * "},
                        Case{26, " * Command:G     26:Index File Not Present When Closed * "},
                        Case{145, " * Command:G     145:Index Code Bad* "}}) {
    data::IndexResult result;
    result.status = static_cast<int16_t>(c.status);
    Type("\x1b");
    platform::ProgramOutcome outcome =
        platform::RunHeadless([&] { data::IndexReportErrorOf("G\\1\\1\\X", result); });
    EXPECT_EQ(outcome.kind, platform::ProgramOutcome::Kind::kEnded);
    EXPECT_EQ(outcome.status, 0) << "the program goes on after status " << c.status;
    ExpectNotice(c.notice);
  }
}

TEST_F(IndexAccessTest, NoDirectorySpaceAndFullDiskStopTheProgram) {
  for (int status : {23, 24}) {
    data::IndexResult result;
    result.status = static_cast<int16_t>(status);
    Type("\x1b");
    platform::ProgramOutcome outcome =
        platform::RunHeadless([&] { data::IndexReportErrorOf("I\\1\\X", result); });
    EXPECT_EQ(outcome.status, 1) << status;
  }
  ExpectNotice(" * Command:I     24:Index Diskette Full * ");
}

TEST_F(IndexAccessTest, RecordNumberAbove32766StopsTheProgram) {
  std::string map = store_.Read("CUST.MAP");
  map[1] = static_cast<char>(32765 & 0xFF);  // highest record so far: 32765
  map[2] = static_cast<char>(32765 >> 8);
  store_.Write("CUST.MAP", map);
  EXPECT_EQ(Keyed("I", "LAST").record, 32766) << "32766 is accepted";
  Type("\x1b");
  platform::ProgramOutcome outcome = platform::RunHeadless([this] { Keyed("I", "BEYOND"); });
  EXPECT_EQ(outcome.status, 1);
  ExpectNotice(" * Index Overflow - Record 32766 Exceeded * ");
}

TEST_F(IndexAccessTest, ListGivesEveryEntryBeginningWithTheKey) {
  for (const char* key : {"SMITH02", "JONES01", "SMITH01", "SMYTHE"}) Keyed("I", key);
  std::vector<data::IndexListEntry> entries;
  EXPECT_EQ(data::IndexList(1, "SMITH", &entries).status, 0);
  EXPECT_EQ(data::IndexCommand, "V\\1\\1\\SMITH");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "SMITH01");
  EXPECT_EQ(entries[0].record, 3);
  EXPECT_EQ(entries[1].key, "SMITH02");
  EXPECT_EQ(entries[1].record, 1);
  EXPECT_EQ(data::IndexList(1, "BROWN", &entries).status, 13);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ScreenRow(22), "") << "no message when nothing begins with the key";
}

TEST_F(IndexAccessTest, CurrentKeyLeavesOutZeroBytes) {
  Keyed("I", std::string("AB\0CD", 5));
  data::IndexResult found = Keyed("G", "AB");
  ASSERT_EQ(found.status, 0);
  EXPECT_EQ(data::IndexCurrentKey(found, 1, 20), "ABCD");
  EXPECT_EQ(data::IndexCurrentKey(found, 3, 2), "C");
}

}  // namespace

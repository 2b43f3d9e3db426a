#include "data/index_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "platform/files/block_file.h"
#include "platform/program/program.h"
#include "startup/startup.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_text.h"
#include "tests/support/small_mount.h"
#include "tests/support/store_accounts.h"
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
    // Trailing blanks are cut from the expected text because ScreenRow gives a row without them;
    // the leading blank stays part of the match.
    EXPECT_NE(ScreenRow(22).find(text.substr(0, text.find_last_not_of(' ') + 1)), std::string::npos)
        << "row 22: " << ScreenRow(22);
  }
};

// SetUp has already done the open. IndexCommand keeps just the last command sent, so the open is
// what remains to be seen here.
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

// A file server that can no longer be reached: every read of the index's mapped
// files fails as a network file system fails it.
class UnreachableServer : public platform::FileFaults {
 public:
  UnreachableServer() : before_(platform::InstalledFileFaults()) {
    platform::InstallFileFaults(this);
  }
  ~UnreachableServer() override { platform::InstallFileFaults(before_); }
  UnreachableServer(const UnreachableServer&) = delete;
  UnreachableServer& operator=(const UnreachableServer&) = delete;

  bool Change(const platform::FileChange&, size_t*) override { return true; }
  bool Flush(const platform::FileChange&) override { return true; }
  void Made(const platform::FileChange&) override {}
  platform::Status BeforeMappedRead(const std::string& host_path, int) override {
    return platform::Status::FromErrno(ENOTCONN, "Cannot read " + host_path);
  }

 private:
  platform::FileFaults* before_;
};

using Kind = platform::Status::Kind;

// A failure as the caller and the notice handler see it.
struct SeenFailure {
  int status = 0;
  Kind kind = Kind::kOk;   // the result's
  Kind shown = Kind::kOk;  // the notice handler's
  std::string words;       // the result's
  std::string skipped;     // why the case could not be set up here
};

// Opens CUST.IDX of the current directory as file 3 and sends command (an empty one
// sends only the open), the program's end on a full disk included; sent more than
// once, each time with its number after it, until one fails.
SeenFailure FailureOf(const std::string& command, int times = 1) {
  SeenFailure seen;
  std::string notice;
  std::string detail;
  data::SetIndexNoticeHandler([&](const std::string& text, const std::string& words, Kind kind) {
    notice = text;
    detail = words;
    seen.shown = kind;
  });
  data::indexkit::ResetKit();
  platform::ProgramOutcome outcome = platform::RunHeadless([&] {
    data::FileLocation file;
    file.data_path = "C:CUST.DAT";
    file.index_path = "C:CUST.IDX";
    file.record_length = 64;
    data::IndexResult result = data::IndexOpen(3, file, data::DataAccess::kReadOnly);
    for (int i = 0; i < times && result.ok() && !command.empty(); ++i) {
      data::IndexCommand = command + (times > 1 ? std::to_string(i) : "");
      result = data::IndexExecute();
    }
    seen.status = result.status;
    seen.kind = result.failure.kind();
    seen.words = result.failure.message();
  });
  if (outcome.status != 0) {
    // The program ended on the failure (a full disk): what the notice said is all
    // that is left of it.
    size_t number = notice.find_first_of("0123456789");
    seen.status = number == std::string::npos ? -1 : std::stoi(notice.substr(number));
    seen.kind = seen.shown;
    seen.words = detail;
  }
  data::DataFiles[3].Close();
  data::indexkit::ResetKit();
  startup::InstallIndexNotices();
  return seen;
}

// An index on a small file system of its own, which the case may fill or make
// read-only, opened from there.
SeenFailure OnSmallDisk(const std::string& command, int times, bool fill, bool read_only) {
  testing_support::SmallMount disk;
  SeenFailure seen;
  std::string before = std::filesystem::current_path().string();
  if (!disk.Mount(256, &seen.skipped)) return seen;
  if (chdir(disk.path().c_str()) != 0) {
    seen.skipped = "cannot enter the mount";
    return seen;
  }
  if (!data::indexkit::CreateIndex("C:CUST.IDX", 20, 1, 'A').ok()) seen.skipped = "no index made";
  FILE* data_file = fopen("CUST.DAT", "w");
  if (data_file != nullptr) fclose(data_file);
  if (fill) disk.Fill();
  if (read_only && !disk.MakeReadOnly(&seen.skipped)) seen.skipped += " ";
  if (seen.skipped.empty()) seen = FailureOf(command, times);
  if (chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot leave the mount";
  return seen;
}

// Index files this process may not open: they belong to root alone, and the
// command is sent by another account of the store's group.
SeenFailure Refused(const std::string& store) {
  SeenFailure seen;
  if (geteuid() != 0) {
    // Without the superuser the files' modes refuse this account itself.
    chmod((store + "/CUST.IDX").c_str(), 0);
    seen = FailureOf("");
    chmod((store + "/CUST.IDX").c_str(), 0600);
    return seen;
  }
  testing_support::StoreAccounts accounts;
  if (!accounts.Make(&seen.skipped)) return seen;
  accounts.GiveToGroup(store);
  chmod((store + "/CUST.IDX").c_str(), 0600);
  std::string said = accounts.RunAs(accounts.clerk(), [] {
    SeenFailure in_child = FailureOf("");
    return std::to_string(in_child.status) + " " + std::to_string(static_cast<int>(in_child.kind)) +
           " " + std::to_string(static_cast<int>(in_child.shown)) + " " + in_child.words;
  });
  int status = 0;
  int kind = 0;
  int shown = 0;
  int used = 0;
  if (sscanf(said.c_str(), "%d %d %d %n", &status, &kind, &shown, &used) != 3) {
    seen.words = said;
    return seen;
  }
  seen.status = status;
  seen.kind = static_cast<Kind>(kind);
  seen.shown = static_cast<Kind>(shown);
  seen.words = said.substr(static_cast<size_t>(used));
  return seen;
}

// The kit's statuses say little of what went wrong (27 for a damaged file and a
// failed read alike, 22 for a missing file and a refused one): the result and the
// notice handler get the kind of the failure itself, the status and the words as
// they were.
TEST_F(IndexAccessTest, FailuresCarryTheKindOfWhatWentWrong) {
  struct Case {
    const char* what;
    std::function<SeenFailure()> run;
    int status;
    Kind kind;
    const char* words;  // part of the result's words
  };
  const Case cases[] = {
      {"a map header that is not the kit's",
       [this] {
         std::string map = store_.Read("CUST.MAP");
         map[11] = 1;  // H no longer fits the key length
         store_.Write("CUST.MAP", map);
         return FailureOf("G\\1\\3\\SMITH");
       },
       27, Kind::kDamaged, "CUST.IDX"},
      {"an index file shorter than its map says",
       [this] {
         store_.Write("CUST.IDX", "");
         return FailureOf("");
       },
       27, Kind::kDamaged, "whole nodes but the map file counts"},
      {"a missing index",
       [this] {
         std::remove((store_.path() + "/CUST.IDX").c_str());
         return FailureOf("");
       },
       22, Kind::kNotFound, "No such file or directory"},
      {"a refused index", [this] { return Refused(store_.path()); }, 22, Kind::kDenied,
       "Permission denied"},
      {"a file server out of reach",
       [] {
         UnreachableServer server;
         data::indexkit::ResetKit();
         return FailureOf("G\\1\\3\\SMITH");
       },
       27, Kind::kFailed, "the file server cannot be reached"},
      {"an index on a read-only medium", [] { return OnSmallDisk("I\\3\\SMITH", 1, false, true); },
       25, Kind::kDenied, "can be read here but not written"},
      {"a full disk", [] { return OnSmallDisk("I\\3\\KEY", 5000, true, false); }, 24,
       Kind::kNoSpace, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(data::indexkit::CreateIndex("C:CUST.IDX", 20, 1, 'A').ok());
    SeenFailure seen = c.run();
    if (!seen.skipped.empty()) {
      std::printf("skipped: %s: %s\n", c.what, seen.skipped.c_str());
      continue;
    }
    EXPECT_EQ(seen.status, c.status) << seen.words;
    EXPECT_EQ(seen.kind, c.kind) << seen.words;
    EXPECT_EQ(seen.shown, c.kind);
    EXPECT_NE(seen.words.find(c.words), std::string::npos) << seen.words;
  }
}

}  // namespace

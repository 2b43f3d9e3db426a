// The dispatch on the chain request, and the A/R control form: what it shows, what
// it refuses and what it writes back. Its lock and a write that fails are tested
// with the retail controls' in settings_file_locks_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "controls/control_settings.h"
#include "controls/settings_form.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/screen_text.h"

namespace controls_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

// The form's rows stand on screen rows 6 to 16, their values from column 30.
constexpr int kValueCol = 30;
int ScreenRowOf(int form_row) {
  return 5 + form_row;
}
// From row 1 down to a form row.
std::string ToRow(int form_row) {
  return Times(form_row - 1, kDown);
}
// The current cell of the form is bright; the others are in reverse.
constexpr int kCurrentCell = 0x0F;

using ControlSettingsTest = ControlsTest;

TEST_F(ControlSettingsTest, ServesThreeRequestsAndReturnsAtOnceFromAnyOther) {
  struct Case {
    int column, item;
    const char* title;  // at row 1, column 2; "" when the menu comes back at once
  };
  for (Case c : {Case{1, 2, "Review Transactions"}, Case{2, 3, "Retail Control File"},
                 Case{4, 3, "A/R Control"}, Case{4, 2, ""}, Case{3, 3, ""}, Case{1, 1, ""},
                 Case{7, 9, ""}}) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.item));
    std::string before = store_.Read(kArControlFile) + store_.Read(kRetailControlFile);
    ProgramRun run = RunControls(c.column, c.item, "");
    if (*c.title == '\0') {
      EXPECT_TRUE(run.Started("E$ZEB"));
    } else {
      EXPECT_TRUE(run.waiting);
      EXPECT_EQ(ScreenAt(1, 2, std::string(c.title).size()), c.title);
    }
    EXPECT_EQ(store_.Read(kArControlFile) + store_.Read(kRetailControlFile), before);
  }
  Remove("TCall.1");
  EXPECT_TRUE(RunProgram(controls::RunControlSettings, "").Started("E$ZEB"));
}

TEST_F(ControlSettingsTest, ArControlFormShowsTheFileAndWritesItBackAsItWas) {
  std::string before = store_.Read(kArControlFile);
  ProgramRun run = RunControls(4, 3, "");
  ASSERT_TRUE(run.waiting);
  EXPECT_EQ(ScreenAt(4, 2, 28), "A/R Control      STATEMENTS ");
  struct Shown {
    int row;
    const char* label;  // right-justified to the 27 columns of the labels
    const char* value;
  };
  for (Shown s :
       {Shown{1, "Message 1:", "Thank you for your business!"},
        Shown{2, "Message 1:", "Ask about our wedding gown preservation."},
        Shown{4, "Past Due Notice:", "Your account is past due."},
        Shown{6, "Days in Billing Cycle:", "30"}, Shown{7, "Use Preprinted Forms? (Y,N)", "Y "},
        Shown{8, "1=Condensed 2=Elite 3=Pica:", "2 "}, Shown{9, "FINANCE CHARGES", "\x01 "},
        Shown{10, "Annual Percentage Rate: %", "18"},
        Shown{11, "Minimum Customer Charge: $$", " 1.00"}}) {
    std::string label = s.label;
    EXPECT_EQ(ScreenAt(ScreenRowOf(s.row), 29 - label.size(), label.size()), label);
    EXPECT_EQ(ScreenAt(ScreenRowOf(s.row), kValueCol, std::string(s.value).size()), s.value);
  }
  EXPECT_TRUE(StatusIs("Edit Any Settings, then press <Esc>"));

  // Leaving at once writes every line back as it was read.
  EXPECT_TRUE(RunControls(4, 3, kEsc).Started("E$ZEB"));
  EXPECT_EQ(store_.Read(kArControlFile), before);
}

TEST_F(ControlSettingsTest, ArControlWidthOutsideOneToThreeIsRefusedOnItsRow) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  for (Case c :
       {Case{"0", false}, Case{"4", false}, Case{"1", true}, Case{"2", true}, Case{"3", true}}) {
    SCOPED_TRACE(c.typed);
    SetFileLine(kArControlFile, 7, "2");
    std::string before = store_.Read(kArControlFile);
    ProgramRun run = RunControls(4, 3, ToRow(8) + c.typed + kEsc);
    if (c.accepted) {
      EXPECT_TRUE(run.Started("E$ZEB"));
      EXPECT_EQ(FileLine(kArControlFile, 7), c.typed);
      continue;
    }
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(ScreenAt(22, 32, 17), "* Invalid Range *");
    EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
    EXPECT_EQ(store_.Read(kArControlFile), before) << "nothing written while refused";

    // Esc: the form again, on row 8; a valid width typed there is taken.
    run = RunControls(4, 3, ToRow(8) + c.typed + kEsc + kEsc);
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(AttrAt(ScreenRowOf(8), kValueCol), kCurrentCell);
    EXPECT_TRUE(StatusIs("Edit Any Settings, then press <Esc>"));
    EXPECT_EQ(store_.Read(kArControlFile), before);
    run = RunControls(4, 3, ToRow(8) + c.typed + kEsc + kEsc + "3" + kEsc);
    EXPECT_TRUE(run.Started("E$ZEB"));
    EXPECT_EQ(FileLine(kArControlFile, 7), "3");
  }
}

TEST_F(ControlSettingsTest, ArControlYesNoAndValuesTheFormCannotShowWhole) {
  // A stored 5 shows "Y" and goes back as 0; a value too wide for its field shows
  // cut but goes back whole when left alone.
  SetFileLine(kArControlFile, 2, "5");
  SetFileLine(kArControlFile, 9, "120");
  SetFileLine(kArControlFile, 12, "   Indented and longer than the fifty columns of the form");
  ASSERT_TRUE(RunControls(4, 3, "").waiting);
  EXPECT_EQ(ScreenAt(ScreenRowOf(7), kValueCol, 1), "Y");
  EXPECT_EQ(ScreenAt(ScreenRowOf(6), kValueCol, 2), "20");
  EXPECT_TRUE(RunControls(4, 3, kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 2), "0");
  EXPECT_EQ(FileLine(kArControlFile, 9), "120");
  EXPECT_EQ(FileLine(kArControlFile, 12),
            "   Indented and longer than the fifty columns of the form");

  // Edited values are stored as the form holds them: a short message with the
  // form's blanks, a number right-justified, an "N" as -1. A finished edit moves
  // the highlight down a row.
  EXPECT_TRUE(RunControls(4, 3, "Hi there\r" + Times(4, kDown) + "7\rN" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 12), "Hi there" + std::string(42, ' '));
  EXPECT_EQ(FileLine(kArControlFile, 9), " 7");
  EXPECT_EQ(FileLine(kArControlFile, 2), "-1");
  std::string fifty(50, 'x');
  EXPECT_TRUE(RunControls(4, 3, ToRow(2) + fifty + Times(4, kDown) + "Y" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 13), fifty);
  EXPECT_EQ(FileLine(kArControlFile, 2), "0");
}

TEST_F(ControlSettingsTest, ArControlValueRetypedAsShownIsTakenAsTyped) {
  // Shown cut to their fields: a width of 12 as "2", a cycle of 120 as "20".
  SetFileLine(kArControlFile, 7, "12");
  SetFileLine(kArControlFile, 9, "120");
  ASSERT_TRUE(RunControls(4, 3, "").waiting);
  EXPECT_EQ(ScreenAt(ScreenRowOf(8), kValueCol, 1), "2");
  EXPECT_EQ(ScreenAt(ScreenRowOf(6), kValueCol, 2), "20");
  // Left alone, 12 is refused; typed as shown, it is 2, and 20 is 20.
  ASSERT_TRUE(RunControls(4, 3, kEsc).waiting);
  EXPECT_EQ(ScreenAt(22, 32, 17), "* Invalid Range *");
  EXPECT_TRUE(RunControls(4, 3, ToRow(6) + "20" + kDown + "2" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 7), "2");
  EXPECT_EQ(FileLine(kArControlFile, 9), "20");
}

TEST_F(ControlSettingsTest, ArControlMinimumChargeShowsInItsFieldWhateverIsStored) {
  struct Case {
    const char* line;
    const char* shown;  // the five columns of the field
  };
  for (Case c : {Case{" 1.00", " 1.00"}, Case{"2.5", "2.5  "}, Case{"", "     "},
                 Case{"123456789.25", "12345"}}) {
    SCOPED_TRACE(c.line);
    SetFileLine(kArControlFile, 6, c.line);
    ASSERT_TRUE(RunControls(4, 3, ToRow(11)).waiting);
    EXPECT_EQ(ScreenAt(ScreenRowOf(11), kValueCol, 50), c.shown + std::string(45, ' '));
    for (int col = kValueCol; col < kValueCol + 5; ++col) {
      EXPECT_EQ(AttrAt(ScreenRowOf(11), col), kCurrentCell) << "the highlight shows: " << col;
    }
    EXPECT_EQ(ScreenAt(ScreenRowOf(11), 80, 1), ScreenAt(ScreenRowOf(10), 80, 1)) << "the frame";
    EXPECT_TRUE(RunControls(4, 3, ToRow(11) + kEsc).Started("E$ZEB"));
    EXPECT_EQ(FileLine(kArControlFile, 6), c.line) << "left alone, kept whole";
  }
  EXPECT_TRUE(RunControls(4, 3, ToRow(11) + "3.5\r" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 6), " 3.50");
}

TEST_F(ControlSettingsTest, ArControlLinesThatCannotBeReadAreNamedBeforeTheFormAndKept) {
  SetFileLine(kArControlFile, 2, "x7");                 // yes/no: no integer
  SetFileLine(kArControlFile, 9, "abc");                // days: no number
  SetFileLine(kArControlFile, 12, "Thank\x01you\x7f");  // a control character
  // And the file cut short after line 12.
  std::string cut = store_.Read(kArControlFile);
  size_t at = 0;
  for (int line = 0; line < 12; ++line) at = cut.find("\r\n", at) + 2;
  cut.resize(at);
  store_.Write(kArControlFile, cut);

  ProgramRun run = RunControls(4, 3, "");
  ASSERT_TRUE(run.waiting);
  EXPECT_NE(ScreenAt(22, 1, 80).find(" * Cannot Read Lines 2, 9, 12-15 of ZbArct.Ctl * "),
            std::string::npos);
  EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
  EXPECT_EQ(ScreenAt(1, 2, 11), "A/R Control") << "over the form's screen";
  EXPECT_NE(ScreenAt(ScreenRowOf(1), 2, 28), "                 Message 1: ") << "not open yet";

  run = RunControls(4, 3, kEsc);
  ASSERT_TRUE(run.waiting);
  EXPECT_TRUE(StatusIs("Edit Any Settings, then press <Esc>"));
  EXPECT_EQ(ScreenAt(ScreenRowOf(7), kValueCol, 1), " ") << "blank, not yes";
  EXPECT_EQ(ScreenAt(ScreenRowOf(6), kValueCol, 2), "  ");
  EXPECT_EQ(ScreenAt(ScreenRowOf(1), kValueCol, 50), std::string(50, ' '));

  // Left alone, what could not be read goes back as it was; what the file lacked is
  // written as a missing line reads.
  EXPECT_TRUE(RunControls(4, 3, kEsc + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 2), "x7");
  EXPECT_EQ(FileLine(kArControlFile, 9), "abc");
  EXPECT_EQ(FileLine(kArControlFile, 12), "Thank\x01you\x7f");
  EXPECT_EQ(store_.Read(kArControlFile), cut + Times(13, "\r\n"));
  // Typed over, they take what was typed.
  EXPECT_TRUE(RunControls(4, 3, kEsc + ToRow(6) + "30N" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(FileLine(kArControlFile, 9), "30");
  EXPECT_EQ(FileLine(kArControlFile, 2), "-1");
}

TEST(UnreadableLinesNotice, RunsOfLinesAsManyAsFitTheBand) {
  EXPECT_EQ(controls::UnreadableLinesNotice("C:ZbArct.Ctl", {7}),
            " * Cannot Read Line 7 of ZbArct.Ctl * ");
  EXPECT_EQ(controls::UnreadableLinesNotice("C:ZbRetl.Ctl", {81, 82, 83, 90}),
            " * Cannot Read Lines 81-83, 90 of ZbRetl.Ctl * ");
  std::vector<int> scattered;
  for (int line = 1; line <= 999; line += 2) scattered.push_back(line);
  std::string notice = controls::UnreadableLinesNotice("C:ZbRetl.Ctl", scattered);
  EXPECT_LE(notice.size(), 78u);
  EXPECT_EQ(notice.rfind(" * Cannot Read Lines 1, 3, 5, ", 0), 0u) << notice;
  EXPECT_NE(notice.find(", ... of ZbRetl.Ctl * "), std::string::npos) << notice;
}

TEST_F(ControlSettingsTest, ArControlKeepsEveryLineItDoesNotShow) {
  // Lines 1, 3-5, 8 and 16-25 with values of every kind, empty ones included, and
  // two lines past the 25th.
  std::string file = Lines({" 17 ",
                            "0",
                            "",
                            "-3",
                            "x",
                            " 1.00",
                            "2",
                            "a, \"b\" ",
                            "30",
                            "Past due",
                            "Finance",
                            "Message one",
                            "Message two",
                            "Message three",
                            "18",
                            "",
                            "  ",
                            "LASER",
                            "",
                            "1,2,3",
                            "",
                            "",
                            "\t",
                            "",
                            "last",
                            "twenty-six",
                            ""});
  store_.Write(kArControlFile, file);
  EXPECT_TRUE(RunControls(4, 3, "New message\r" + kEsc).Started("E$ZEB"));
  std::string want = file;
  want.replace(want.find("Message one"), 11, "New message" + std::string(39, ' '));
  EXPECT_EQ(store_.Read(kArControlFile), want);
}

TEST_F(ControlSettingsTest, ArControlMissingFileShowsZerosAndSavesAWholeFile) {
  Remove(kArControlFile);
  ASSERT_TRUE(RunControls(4, 3, "").waiting);
  EXPECT_EQ(ScreenAt(ScreenRowOf(1), kValueCol, 50), std::string(50, ' '));
  EXPECT_EQ(ScreenAt(ScreenRowOf(6), kValueCol, 2), " 0");
  EXPECT_EQ(ScreenAt(ScreenRowOf(7), kValueCol, 1), "Y");
  EXPECT_FALSE(store_.Exists(kArControlFile));

  // Its width of 0 is refused; with a width the whole file is written.
  EXPECT_TRUE(RunControls(4, 3, kEsc + kEsc + "1" + kEsc).Started("E$ZEB"));
  EXPECT_EQ(store_.Read(kArControlFile),
            Lines({"0", "0", "0", "0", "0", "", "1", "", "", "", "", "", "",
                   "",  "",  "",  "",  "",  "", "",  "", "", "", "", ""}));
}

// A settings file that is there but empty was emptied: its lines are named as ones
// that cannot be read, never shown as zeros and yeses. (A missing file is a new one.)
TEST_F(ControlSettingsTest, AnEmptiedSettingsFileIsNamedNotShownAsZeros) {
  struct Case {
    const char* file;
    int column, item;
    std::string keys;  // to the first form
  };
  for (const Case& c : {Case{kArControlFile, 4, 3, ""}, Case{kRetailControlFile, 2, 3, "A1"},
                        Case{kRetailControlFile, 2, 3, "B1"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.keys);
    std::string before = store_.Read(c.file);
    store_.Write(c.file, "");
    ASSERT_TRUE(RunControls(c.column, c.item, c.keys).waiting);
    std::string notice = ScreenAt(22, 1, 80);
    EXPECT_NE(notice.find(" * Cannot Read Lines "), std::string::npos) << notice;
    EXPECT_NE(notice.find(" of " + std::string(c.file) + " * "), std::string::npos) << notice;
    EXPECT_EQ(store_.Read(c.file), "");
    store_.Write(c.file, before);
  }
}

// A save that fails keeps its fixed notice and gives the reason the system gave
// below it; the file stays as it was.
TEST_F(ControlSettingsTest, ASaveThatFailsSaysWhy) {
  struct Case {
    const char* file;
    int column, item;
    std::string keys;  // a form changed and left, which saves it
  };
  for (const Case& c : {Case{kArControlFile, 4, 3, ToRow(8) + "3" + kEsc},
                        Case{kRetailControlFile, 2, 3, "B1N" + kEsc}}) {
    SCOPED_TRACE(c.file);
    std::string path = store_.path() + "/" + c.file;
    std::string before = store_.Read(c.file);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);  // write permission to no one
    ASSERT_TRUE(RunControls(c.column, c.item, c.keys).waiting);
    const std::string notice = ScreenAt(22, 1, 80);
    EXPECT_NE(notice.find(" * Cannot Write " + std::string(c.file) + " - Not Saved * "),
              std::string::npos)
        << notice;
    std::string why = ScreenAt(23, 1, 80);
    EXPECT_NE(why.find(c.file), std::string::npos) << "the reason names the file: " << why;
    EXPECT_EQ(store_.Read(c.file), before);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  }
}

TEST_F(ControlSettingsTest, ASettingsFileThatCannotBeLockedAtAllIsNamedNotCalledLocked) {
  OnNetwork();
  // A file where the lock folder belongs: no lock can be asked for, as on a
  // read-only store.
  std::filesystem::remove_all(store_.path() + "/.locks");
  store_.Write(".locks", "");
  struct Case {
    int column, item;
    const char* file;
    const char* lock;  // its record 1's lock file
  };
  for (Case c : {Case{4, 3, "ZbArct.Ctl", "CZBARCT__CTL0100.lck"},
                 Case{2, 3, "ZbRetl.Ctl", "CZBRETL__CTL0100.lck"}}) {
    SCOPED_TRACE(c.file);
    std::string before = store_.Read(kArControlFile) + store_.Read(kRetailControlFile);
    ProgramRun run = RunControls(c.column, c.item, "");
    ASSERT_TRUE(run.waiting);
    EXPECT_EQ(testing_support::ShownRows(22, 24, 1),
              testing_support::WrappedRows(std::string("Cannot lock ") + c.file +
                                               ": the lock file " + store_.path() + "/.locks/" +
                                               c.lock + " cannot be opened: Not a directory",
                                           80, 3));
    EXPECT_FALSE(OnScreen("Locked"));
    EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
    EXPECT_TRUE(RunControls(c.column, c.item, kEsc).Started("E$ZEB"));
    EXPECT_EQ(store_.Read(kArControlFile) + store_.Read(kRetailControlFile), before);
  }
}

TEST_F(ControlSettingsTest, ASavedSettingsFileKeepsOwnerGroupAndModeAndNoTemporaryFileStays) {
  struct Case {
    const char* file;
    int column, item;
    std::string keys;  // a change saved, then back to the menu
    int line;
    const char* saved;
  };
  for (const Case& c : {Case{kArControlFile, 4, 3, ToRow(8) + "3" + kEsc, 7, "3"},
                        Case{kRetailControlFile, 2, 3, "B1N" + kEsc + kEsc + kEsc, 62, "-1"}}) {
    SCOPED_TRACE(c.file);
    std::string path = store_.path() + "/" + c.file;
    // Left by a station killed between writing the new file and renaming it.
    store_.Write(std::string(c.file) + ".new", "half a file");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    bool superuser = geteuid() == 0;
    if (superuser) {
      ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    }
    EXPECT_TRUE(RunControls(c.column, c.item, c.keys).Started("E$ZEB"));
    EXPECT_EQ(FileLine(c.file, c.line), c.saved);
    EXPECT_FALSE(store_.Exists(std::string(c.file) + ".new"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (superuser) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
  }
}

TEST_F(ControlSettingsTest, ADirectoryInPlaceOfASettingsFileCannotBeReadAndIsSaidAtOnce) {
  struct Case {
    const char* file;
    int column, item;
  };
  for (Case c : {Case{kArControlFile, 4, 3}, Case{kRetailControlFile, 2, 3}}) {
    SCOPED_TRACE(c.file);
    Remove(c.file);
    std::filesystem::create_directory(store_.path() + "/" + c.file);
    ASSERT_TRUE(RunControls(c.column, c.item, "").waiting);
    EXPECT_NE(ScreenAt(22, 1, 80).find(" * Cannot Read " + std::string(c.file) + " * "),
              std::string::npos);
    EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
    EXPECT_TRUE(RunControls(c.column, c.item, kEsc).Started("E$ZEB"));
    EXPECT_TRUE(std::filesystem::is_directory(store_.path() + "/" + c.file));
  }
}

}  // namespace
}  // namespace controls_testing

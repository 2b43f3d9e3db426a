// The outer routine and program starts: the screen setting, a fatal message on a
// cleared screen, and a program file that the system will not start coming back to
// the caller with the reason.
#include "platform/program/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/settings/settings.h"
#include "platform/terminal/headless.h"
#include "platform/video/video.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_store.h"

namespace {

using testing_support::ScreenRow;

// Runs routine through the executable's outer routine, headless (ZEB_SCREEN), on a
// display of its own.
int RunAsExecutable(const char* screen, const std::function<void()>& routine) {
  platform::HeadlessDisplay display;
  setenv("ZEB_SCREEN", screen, 1);
  // The argument vector has the shape main receives: a writable name, since a literal cannot
  // become a char*, and a closing null that the count of 1 leaves out.
  char name[] = "program_test";
  char* argv[] = {name, nullptr};
  // The status is held in a variable so that the setting can be removed before returning and does
  // not reach the next test.
  int status = platform::RunProgram(1, argv, routine);
  unsetenv("ZEB_SCREEN");
  return status;
}

TEST(ScreenSetting, OnlyHeadlessOrNothing) {
  struct Case {
    const char* value;  // null: unset
    bool ok;
    bool headless;
  };
  // An empty value counts as unset, and the match is by exact case, so "HEADLESS" is refused like
  // "foo".
  for (Case c : {Case{nullptr, true, false}, Case{"", true, false}, Case{"headless", true, true},
                 Case{"foo", false, false}, Case{"HEADLESS", false, false}}) {
    if (c.value == nullptr) {
      unsetenv("ZEB_SCREEN");
    } else {
      setenv("ZEB_SCREEN", c.value, 1);
    }
    // Starts as the opposite of what is expected, so the comparison below holds only if the call
    // writes its result, even for a refused value: for "foo" it goes in true and must come out
    // false.
    bool headless = !c.headless;
    platform::Status status = platform::HeadlessScreen(&headless);
    unsetenv("ZEB_SCREEN");
    EXPECT_EQ(status.ok(), c.ok) << (c.value ? c.value : "unset");
    EXPECT_EQ(headless, c.headless) << (c.value ? c.value : "unset");
    if (!c.ok) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The refused cases all have a value, so null is never appended here.
      EXPECT_EQ(status.message().rfind(std::string("Setting ZEB_SCREEN=") + c.value + " ", 0), 0u)
          << status.message();
    }
  }
}

TEST(RunProgram, UnknownScreenSettingRunsNothing) {
  bool ran = false;
  // The refused run has to come first: ran is never set back to false.
  EXPECT_EQ(RunAsExecutable("foo", [&] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(RunAsExecutable("headless", [&] { ran = true; }), 0);
  EXPECT_TRUE(ran);
}

TEST(FatalError, StandsAloneOnAClearedScreen) {
  platform::HeadlessDisplay display;
  // The cursor and the marks in rows 2 to 20 are leftovers that must not matter: the message still
  // goes to row 1, and the rows below it come out empty.
  platform::Video().cursor_row = 12;
  platform::Video().cursor_col = 40;
  for (int row = 2; row <= 20; ++row)
    platform::Video().bytes[platform::VideoBuffer::Offset(row, 5)] = 'M';
  platform::ProgramOutcome outcome =
      platform::RunHeadless([] { platform::FatalError("Cannot read Zb3.Mas: Is a directory"); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.message, "Cannot read Zb3.Mas: Is a directory");
  EXPECT_EQ(ScreenRow(1), "Cannot read Zb3.Mas: Is a directory");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), "") << "row " << row;
}

// A message longer than a row goes on in the next at a blank, whole words only.
TEST(FatalError, ALongMessageIsBrokenAtBlanks) {
  platform::HeadlessDisplay display;
  const std::string message =
      "The key file C:/srv/stores/main-street/ZB3.MAS is damaged (item 12): a key name is "
      "missing before the end";
  platform::ProgramOutcome outcome = platform::RunHeadless([&] { platform::FatalError(message); });
  EXPECT_EQ(outcome.message, message);
  // This row takes 79 characters; with " is" it would need 82, so the break falls before that word
  // and the blank there is dropped.
  EXPECT_EQ(ScreenRow(1),
            "The key file C:/srv/stores/main-street/ZB3.MAS is damaged (item 12): a key name");
  EXPECT_EQ(ScreenRow(2), "is missing before the end");
  EXPECT_EQ(ScreenRow(3), "");
}

TEST(ReplaceProgram, FileTheSystemWillNotStartComesBackWithTheReason) {
  testing_support::TempStore store;
  struct Case {
    const char* content;
    mode_t mode;
    const char* reason;
  };
  // One case has the execute bit but no format the system knows; the other is a proper script
  // without the bit, which is refused even to root.
  for (Case c : {Case{"MZ not for Linux", 0755, "Exec format error"},
                 Case{"#!/bin/sh\n", 0644, "Permission denied"}}) {
    std::string path = store.path() + "/E$P11";
    // The temporary stream closes at the end of this statement, so the file is complete and no
    // longer open for writing when it is started. Rewriting keeps the mode of the previous case,
    // hence the chmod each time.
    std::ofstream(path, std::ios::trunc) << c.content;
    chmod(path.c_str(), c.mode);
    platform::Status started;
    bool went_on = false;
    EXPECT_EQ(RunAsExecutable("headless",
                              [&] {
                                started = platform::ReplaceProgram("E$P11", path, "tail");
                                // Reached only if the call returns; the routine then ends
                                // normally, which gives the status 0.
                                went_on = true;
                              }),
              0);
    EXPECT_TRUE(went_on);
    EXPECT_EQ(started.message(), c.reason);
  }
}

TEST(FindProgram, FindsAFileThatCannotRunSoThatStartingItSaysWhy) {
  testing_support::TempStore store;
  platform::SetProgramDirectory(store.path());
  store.Write("e$p11.exe", "#!/bin/sh\n");  // not executable
  std::string path;
  EXPECT_TRUE(platform::FindProgram("E$P11", &path));
  EXPECT_EQ(path, store.path() + "/e$p11.exe");
  EXPECT_FALSE(platform::FindProgram("E$P12", &path));
  platform::SetProgramDirectory("");
}

}  // namespace

// The current directory is the store, which every account of its group may write:
// nothing put there is ever taken for an installed program.
TEST(FindProgram, LooksInTheProgramDirectoryOnlyNeverInTheStore) {
  testing_support::TempStore store;
  std::filesystem::create_directory(store.path() + "/programs");
  platform::SetProgramDirectory(store.path() + "/programs");
  const char* planted[] = {"E$P21.EXE", "e$p21",       "E$p21.exe", "QTMZEB",
                           "qtm.exe",   "QTMCLCK.EXE", "E$P42"};
  for (const char* name : planted) {
    std::string path = store.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0775);
  }
  std::string path;
  for (const char* name : {"E$P21", "QTMZEB", "E$P42"}) {
    EXPECT_FALSE(platform::FindProgram(name, &path)) << name << " found at " << path;
  }
  for (const char* name : {"QTM.EXE", "QTMCLCK.EXE"}) {
    EXPECT_EQ(platform::ProgramFileSize(name), 0) << name;
  }
  // Five bytes, where the planted files have ten, so the size shows which file was measured; the
  // name matches despite its mixed case.
  store.Write("programs/qtm.EXE", "clock");
  EXPECT_EQ(platform::ProgramFileSize("QTM.EXE"), 5);
  platform::SetProgramDirectory("");
}

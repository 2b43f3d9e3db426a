// Starting the next program: "Please Stand By..." first, the cursor left where the
// started program expects it, and a program that is missing or does not start
// named on the notice band; the end of a started program falls back to the menu.
#include "startup/chaining.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/video/video.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_text.h"
#include "toolkit/screen.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ScreenAt;

class ChainingTest : public testing_support::ProgramTest {
 protected:
  void Break(const std::string& program) {
    std::string path = programs_ + "/" + program;
    std::ofstream(path, std::ios::trunc) << "\x7f"
                                         << "ELF but cut short";
    chmod(path.c_str(), 0755);
  }

  // A started program's run that ends through its end steps, returning to ret.
  ProgramRun RunEndSteps(const std::string& ret, const std::string& keys) {
    return RunProgram(
        [&ret](startup::ProgramState& state) {
          startup::BeginProgram(state, {.own_file = "E$ACS1.Exe", .return_program = ret});
          startup::ReturnToCaller(state);
        },
        keys);
  }
};

TEST_F(ChainingTest, StartShowsStandByAndLeavesTheCursorWhereItWas) {
  Install("E$CTL2");
  ProgramRun run = RunProgram([](startup::ProgramState& state) {
    startup::BeginProgram(state, {.own_file = "ZEB.Exe", .return_program = "E$ZEB"});
    toolkit::PrintAt(23, 1, "");
    startup::StartProgram("E$CTL2");
  });
  EXPECT_TRUE(run.Started("E$CTL2"));
  EXPECT_EQ(ScreenAt(22, 31, 18), "Please Stand By...");
  EXPECT_EQ(platform::Video().cursor_row, 23);
  EXPECT_EQ(platform::Video().cursor_col, 1);
}

TEST_F(ChainingTest, EndStepsFallBackToTheMenuOnce) {
  struct Case {
    const char* what;
    bool return_installed, return_broken, menu_broken;
    const char* notice;   // shown before Esc; "" for none
    const char* started;  // "" when the run ends
  };
  const Case cases[] = {
      {"return program there", true, false, false, "", "E$P42"},
      {"return program missing", false, false, false, "Program E$P42 Is Not Installed", "E$ZEB"},
      {"return program broken", true, true, false, "Program E$P42 Cannot Be Started", "E$ZEB"},
      {"menu broken as well", true, true, true, "Program E$P42 Cannot Be Started", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install("E$ZEB");
    if (c.menu_broken) Break("E$ZEB");
    Uninstall("E$P42");
    if (c.return_installed) Install("E$P42");
    if (c.return_broken) Break("E$P42");
    if (*c.notice != '\0') {
      EXPECT_TRUE(RunEndSteps("E$P42", "").waiting);
      EXPECT_TRUE(OnScreen(c.notice));
    }
    // Each notice waits for one Esc: with the menu broken too, two notices and then
    // the end of the run, with nothing left to start.
    ProgramRun run = RunEndSteps("E$P42", c.menu_broken ? "\x1b\x1b" : "\x1b");
    if (*c.started != '\0') {
      EXPECT_TRUE(run.Started(c.started)) << run.outcome.next_program;
    } else {
      EXPECT_TRUE(run.Ended());
      EXPECT_EQ(run.outcome.status, 1);
      EXPECT_TRUE(OnScreen("Program E$ZEB Cannot Be Started: Exec format error"));
    }
  }
}

TEST_F(ChainingTest, MenuThatCannotStartItselfIsNamedOnce) {
  Break("E$ZEB");
  ProgramRun run = RunEndSteps("E$ZEB", "\x1b");
  EXPECT_TRUE(run.Ended()) << "a second notice would wait for a second Esc";
  EXPECT_EQ(run.outcome.status, 1);
}

}  // namespace

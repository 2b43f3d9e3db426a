// A program file that is there but does not start: the menu names it and says why,
// waits for Esc, and opens the same list again, as for a program that is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/menu/menu_fixture.h"

namespace menu_testing {
namespace {

struct BrokenProgram {
  const char* what;
  const char* content;
  mode_t mode;
  const char* why;  // as the system gives it
};

const BrokenProgram kBroken[] = {
    {"not a program for this machine", "MZ\x90\x01 not for Linux", 0755, "Exec format error"},
    {"not executable", "#!/bin/sh\n", 0644, "Permission denied"},
    {"its interpreter missing", "#!/nonexistent/sh\n", 0755, "No such file or directory"},
};

class ProgramStartTest : public MenuTest {
 protected:
  void Break(const std::string& program, const BrokenProgram& broken) {
    std::string path = programs_ + "/" + program;
    std::ofstream(path, std::ios::trunc) << broken.content;
    chmod(path.c_str(), broken.mode);
  }
};

TEST_F(ProgramStartTest, ProgramThatCannotStartIsNamedWithWhyAndTheSameListReopens) {
  const std::string choose = std::string("\r") + kRight + "2" + "MANAGER\r";
  for (const BrokenProgram& broken : kBroken) {
    SCOPED_TRACE(broken.what);
    Break("E$P22", broken);
    EXPECT_TRUE(RunMenu(choose).waiting);
    EXPECT_TRUE(OnScreen(std::string("Program E$P22 Cannot Be Started: ") + broken.why));
    Remove(kChainFile);

    EXPECT_TRUE(RunMenu(choose + "\x1b").waiting);
    ExpectListOpen(2, 2);
    EXPECT_FALSE(OnScreen("Cannot Be Started"));
    EXPECT_TRUE(StatusIs("Select Option or Move bar to option and press <Enter>"));
    Remove(kChainFile);

    // The list goes on working: another item starts its program.
    EXPECT_TRUE(RunMenu(choose + "\x1b" + "4" + "MANAGER\r").Started("E$P24"));
    Remove(kChainFile);
  }
}

TEST_F(ProgramStartTest, TimeClockThatCannotStartGoesOnToTheMenu) {
  Install("QTMZEB");
  InstallSized("QTM.EXE", 7);
  Break("QTMZEB", kBroken[0]);
  MenuRun run = RunMenu("\r");
  EXPECT_TRUE(run.waiting);
  EXPECT_TRUE(OnScreen("Program QTMZEB Cannot Be Started: Exec format error"));
  Remove(kChainFile);

  run = RunMenu("\r\x1b");
  EXPECT_TRUE(run.waiting);
  ExpectListOpen(1, 1);
}

}  // namespace
}  // namespace menu_testing

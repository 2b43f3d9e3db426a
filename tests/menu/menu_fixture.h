// A fixture for running the menu program E$ZEB in-process on the headless screen:
// a demo store as the set-up tool makes it, a directory of installed programs, a
// fixed clock, and helpers that type keys, run the menu until it starts a program,
// ends or waits for a key that was not typed, and read the menu off the screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/program.h"
#include "tests/support/temp_store.h"

namespace menu_testing {

// Extended keys in a key script: a NUL character followed by the scan code.
extern const std::string kUp, kDown, kLeft, kRight;
// n times the same key.
std::string Times(int n, const std::string& key);

// A pull-down as the user sees it: bar label and its column, the list's anchor
// column and width, its item texts and the programs they start.
struct ListShape {
  int bar_col;
  const char* label;
  int anchor;
  int width;
  std::vector<const char*> items;
  std::vector<const char*> programs;
};
// Bar entries 1..7 (7 is Exit, without a list); entry 0 is unused.
extern const std::array<ListShape, 8> kMenu;

constexpr char kChainFile[] = "TCall.1";
// Record 1 of a chain request as the menu writes it: 32 bytes.
std::string ChainRecord(int column, int item);
// The 128 bytes of an access table with every level given as levels[column - 1][item - 1].
std::string AccessTableBytes(const std::array<std::array<int, 10>, 6>& levels);

struct MenuRun {
  bool waiting = false;  // the menu waited for a key that was not typed
  platform::ProgramOutcome outcome;

  bool Started(const std::string& program) const {
    return !waiting && outcome.kind == platform::ProgramOutcome::Kind::kStarted &&
           outcome.next_program == program;
  }
  bool Ended() const { return !waiting && outcome.kind == platform::ProgramOutcome::Kind::kEnded; }
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh run of E$ZEB on a fresh headless screen with the given keys typed ahead.
  MenuRun RunMenu(const std::string& keys);
  // The same run for another program's main routine (E$CTL2 ...).
  MenuRun RunOther(const std::function<void()>& main_routine, const std::string& keys = "");

  // Installs or removes an executable program file in the program directory.
  void Install(const std::string& program);
  void Uninstall(const std::string& program);
  // Replaces line `entry` of the file table "Zb1.Mas".
  void SetFileTableEntry(int entry, const std::string& line);
  void WriteSized(const std::string& name, long long size);
  void Remove(const std::string& name);

  // The pull-down of column (1..6) is open with item highlighted, under its bar
  // label highlighted; for column 7 the Exit label is highlighted and no list shows.
  void ExpectListOpen(int column, int item);
  // The sign-on screen is showing (title, version and the Enter box).
  bool SignOnShown();
  // Row 25 holds this text from column 1.
  bool StatusIs(const std::string& text);
  // The text appears anywhere on the screen.
  bool OnScreen(const std::string& text);

  testing_support::TempStore store_;
  std::string programs_;
  platform::HeadlessBackend* backend_ = nullptr;
};

}  // namespace menu_testing

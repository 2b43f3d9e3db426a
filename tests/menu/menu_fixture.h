// The menu program's fixture: the shared program fixture (tests/support) with every
// program of the menu installed, a run of E$ZEB, and the menu's shapes as the user
// sees them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace menu_testing {

using testing_support::kDown;
using testing_support::kLeft;
using testing_support::kRight;
using testing_support::kUp;
using testing_support::Times;
using MenuRun = testing_support::ProgramRun;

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

class MenuTest : public testing_support::ProgramTest {
 protected:
  // The demo store with every program of the menu installed.
  void SetUp() override;

  // A fresh run of E$ZEB on a fresh headless screen with the given keys typed ahead.
  MenuRun RunMenu(const std::string& keys);

  // The pull-down of column (1..6) is open with item highlighted, under its bar
  // label highlighted; for column 7 the Exit label is highlighted and no list shows.
  void ExpectListOpen(int column, int item);
  // The sign-on screen is showing (title, version and the Enter box).
  bool SignOnShown();
};

}  // namespace menu_testing

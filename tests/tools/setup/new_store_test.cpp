// Stores as zeb-setup makes them, opened by the programs: every screen of a new
// store (not the demo) opens on values its editor accepts and can be left, and a
// demo store of many customers is not found full by the menu's capacity check.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/control_settings.h"
#include "menu/capacity_check.h"
#include "tests/support/program_fixture.h"
#include "tools/setup/store_setup.h"

namespace {

using testing_support::ProgramRun;

const std::string kEsc = "\x1b";

class NewStoreTest : public testing_support::ProgramTest {
 protected:
  // The fixture's demo store made again as options make it.
  void MakeStore(tools::setup::StoreOptions options) {
    for (const auto& entry : std::filesystem::directory_iterator(store_.path())) {
      if (entry.path() != programs_) std::filesystem::remove_all(entry.path());
    }
    ASSERT_TRUE(tools::setup::CreateStore(store_.path(), options).ok());
    Install("E$ZEB");
  }

  ProgramRun RunControls(int column, int item, const std::string& keys) {
    store_.Write("TCall.1", " " + std::to_string(column) + "  " + std::to_string(item) + " \r\n");
    return RunProgram(controls::RunControlSettings, keys);
  }
};

TEST_F(NewStoreTest, EveryControlScreenOfANewStoreOpensAndCanBeLeft) {
  tools::setup::StoreOptions options;
  options.manager_password = "mgr";
  options.comptroller_password = "own";
  MakeStore(options);
  struct Case {
    int column, item;
    const char* title;
    std::string keys;  // in, and out again to the menu
  };
  const Case cases[] = {
      {4, 3, "A/R Control", kEsc},
      {1, 2, "Review Transactions", "1" + kEsc + kEsc},
      // Station A, then each of its five forms in and out.
      {2, 3, "Retail Control File",
       "A1" + kEsc + "2" + kEsc + "3" + kEsc + "4" + kEsc + "5" + kEsc + kEsc + kEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ProgramRun run = RunControls(c.column, c.item, c.keys);
    EXPECT_TRUE(run.Started("E$ZEB")) << "waiting: " << run.waiting << " " << run.outcome.message;
    EXPECT_FALSE(OnScreen("Invalid Range"));
    EXPECT_FALSE(OnScreen("Cannot"));
  }
  for (const char* file : {"ZbArct.Ctl", "ZbRetl.Ctl", "ZbOper.Lst"}) {
    EXPECT_TRUE(store_.Exists(file)) << file;
  }
}

TEST_F(NewStoreTest, ADemoOfManyCustomersIsNotFoundFull) {
  tools::setup::StoreOptions options;
  options.demo = true;
  options.customers = 16000;
  MakeStore(options);
  ProgramRun run = RunProgram(menu::RunCapacityCheck);
  EXPECT_FALSE(OnScreen("FULL"));
}

}  // namespace

// One account of the store's group against another: what a clerk puts in the
// store never runs as the station's account, and a link put at the chain request
// never lets the menu write another account's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/store_format.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/store_accounts.h"

namespace menu_testing {
namespace {

using testing_support::BytesOf;

class PlantedFilesTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::string why;
    if (!accounts_.Make(&why)) GTEST_SKIP() << "skipped: " << why;
    accounts_.GiveToGroup(store_.path());
  }

  // The screen after the station's account ran the menu with the keys.
  std::string MenuAsStation(const std::string& keys) {
    return accounts_.RunAs(accounts_.station(), [this, &keys] {
      MenuRun run = RunMenu(keys);
      std::string screen;
      for (int row = 1; row <= 25; ++row) screen += testing_support::ScreenRow(row) + "\n";
      return (run.waiting ? "waiting\n" : "started " + run.outcome.next_program + "\n") + screen;
    });
  }
  // As the clerk: a file of the store, or a link.
  void Plant(const std::string& name, const std::string& content, bool link = false) {
    std::string done = accounts_.RunAs(accounts_.clerk(), [&] {
      if (link) return std::string(symlink(content.c_str(), name.c_str()) == 0 ? "" : "no link");
      std::ofstream(name) << content;
      return std::string(chmod(name.c_str(), 0770) == 0 ? "" : "no file");
    });
    ASSERT_EQ(done, "");
  }

  testing_support::StoreAccounts accounts_;
};

TEST_F(PlantedFilesTest, AProgramPutInTheStoreIsNotInstalledAndNeverRuns) {
  Uninstall("E$P21");
  const std::string script = "#!/bin/sh\ntouch " + store_.path() + "/planted-ran\n";
  const std::string choose = std::string("\r") + kRight + "1";
  for (const char* name : {"E$P21.EXE", "e$p21", "E$p21.Exe"}) {
    SCOPED_TRACE(name);
    Plant(name, script);
    std::string screen = MenuAsStation(choose);
    EXPECT_NE(screen.find("Program E$P21 Is Not Installed On This System"), std::string::npos)
        << screen;
    std::filesystem::remove(store_.path() + "/" + std::string(name));
    Remove(kChainFile);
  }
  // The time clock's files beside its program: no time clock is installed.
  Uninstall("QTMZEB");
  Plant("QTM.EXE", script);
  Plant("qtmzeb", script);
  std::string screen = MenuAsStation("\r");
  EXPECT_EQ(screen.rfind("waiting\n", 0), 0u) << screen;
  usleep(100 * 1000);  // what a start would have run has had its moment
  EXPECT_FALSE(std::filesystem::exists(store_.path() + "/planted-ran"));
}

TEST_F(PlantedFilesTest, AChainRequestThatIsALinkIsRefusedAndNothingIsWrittenThroughIt) {
  const std::string bashrc = accounts_.station().home + "/.bashrc";
  const std::string profile = accounts_.station().home + "/.profile";
  ASSERT_EQ(accounts_.RunAs(accounts_.station(),
                            [&bashrc] {
                              std::ofstream(bashrc) << "export EDITOR=vi\n";
                              return std::string();
                            }),
            "");
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {{"a link to the station account's file", bashrc},
                        {"a link to nothing", profile}};
  store_.Write(data::store::kAccessFile, AccessTableBytes({}));  // no passwords asked
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove(kChainFile);
    Plant(kChainFile, c.target, true);
    // The sign-on screen shows (the link is no chain request); File, Price List.
    std::string screen = MenuAsStation(std::string("\r") + kRight + "2");
    EXPECT_EQ(screen.rfind("waiting\n", 0), 0u) << screen;
    EXPECT_NE(screen.find("Cannot open TCall.1: Is a symbolic link, which is never followed"),
              std::string::npos)
        << screen;
    EXPECT_EQ(BytesOf(bashrc), "export EDITOR=vi\n");
    EXPECT_FALSE(std::filesystem::exists(profile));
  }
}

}  // namespace
}  // namespace menu_testing

// A link a clerk of the store's group puts at an index or its map file, pointing
// at a file only the administrator may read: the administrator's repair and check,
// and a station's check, refuse it by name, and nothing of the file is copied or
// overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/repair.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/store_accounts.h"

namespace indexkit_test {
namespace {

using testing_support::BytesOf;

class PlantedLinkTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    std::string why;
    if (!accounts_.Make(&why)) GTEST_SKIP() << "skipped: " << why;
    ASSERT_TRUE(kit::CreateIndex("TEST.IDX", 8, 1, 'A').ok());
    accounts_.GiveToGroup(store_.path());
    // The administrator's own secret, in a folder only the administrator enters.
    char folder[] = "/tmp/ztkey-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    secrets_ = folder;
    key_ = secrets_ + "/id_ed25519";
    std::ofstream(key_) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    chmod(key_.c_str(), 0600);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!secrets_.empty()) std::filesystem::remove_all(secrets_, ignored);
    KitTest::TearDown();
  }

  testing_support::StoreAccounts accounts_;
  std::string secrets_;
  std::string key_;
};

TEST_F(PlantedLinkTest, RepairAndCheckRefuseALinkAtTheIndexOrItsMap) {
  const std::string key = BytesOf(key_);
  for (const char* name : {"TEST.IDX", "TEST.MAP"}) {
    SCOPED_TRACE(name);
    const std::string path = store_.path() + "/" + name;
    const std::string words = path + ": Is a symbolic link, which is never followed";
    std::string real = BytesOf(path);
    std::filesystem::rename(path, path + ".real");
    ASSERT_EQ(accounts_.RunAs(accounts_.clerk(),
                              [&] { return symlink(key_.c_str(), name) == 0 ? "" : "no link"; }),
              "");

    kit::RepairReport report;
    platform::Status repaired = kit::RepairIndex("TEST.IDX", &report);
    EXPECT_NE(repaired.message().find(words), std::string::npos) << repaired.message();
    EXPECT_NE(kit::CheckIndex("TEST.IDX").message().find(words), std::string::npos);
    std::string checked =
        accounts_.RunAs(accounts_.station(), [] { return kit::CheckIndex("TEST.IDX").message(); });
    EXPECT_NE(checked.find(words), std::string::npos) << checked;

    EXPECT_EQ(BytesOf(key_), key);
    for (const char* kept : {"TEST.IDX.before-repair", "TEST.MAP.before-repair"}) {
      EXPECT_FALSE(std::filesystem::exists(store_.path() + "/" + kept)) << kept;
    }
    std::filesystem::remove(path);
    std::filesystem::rename(path + ".real", path);
    EXPECT_EQ(BytesOf(path), real);
  }
  EXPECT_TRUE(kit::CheckIndex("TEST.IDX").ok());
}

}  // namespace
}  // namespace indexkit_test

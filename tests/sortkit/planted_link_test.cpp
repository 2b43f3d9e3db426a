// The sort work file of a station, and the file it sorts, are never opened through
// a link a clerk of the store's group put at their names: the station's account
// would write its sort over the file the link points at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/sortkit/sort_fixture.h"
#include "tests/support/store_accounts.h"

namespace sortkit_test {
namespace {

using testing_support::BytesOf;

class PlantedLinkTest : public SortTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!accounts_.Make(&why)) GTEST_SKIP() << "skipped: " << why;
    WriteCustomers({Customer{}, Customer{}});
    accounts_.GiveToGroup(store_.path());
  }
  testing_support::StoreAccounts accounts_;
};

TEST_F(PlantedLinkTest, TheWorkFileAndTheSortedFileRefuseALink) {
  const std::string notes = accounts_.station().home + "/notes.txt";
  ASSERT_EQ(accounts_.RunAs(accounts_.station(),
                            [&notes] {
                              std::ofstream(notes) << "the station account's own notes\n";
                              return std::string();
                            }),
            "");
  const std::string customers = BytesOf(store_.path() + "/CUST.DAT");
  for (const char* name : {"TSAC1.3", "CUST.DAT"}) {
    SCOPED_TRACE(name);
    const std::string path = store_.path() + "/" + name;
    if (std::filesystem::exists(path)) std::filesystem::rename(path, path + ".real");
    ASSERT_EQ(accounts_.RunAs(accounts_.clerk(),
                              [&] { return symlink(notes.c_str(), name) == 0 ? "" : "no link"; }),
              "");
    std::string said = accounts_.RunAs(accounts_.station(), [] {
      uint16_t count = 0;
      return data::sortkit::RunSort(kHead + R"(2\10\A\A\0\)" + kAccountCustomers, &count).message();
    });
    EXPECT_NE(said.find(std::string(name) + ": Is a symbolic link, which is never followed"),
              std::string::npos)
        << "[" << said << "]";
    EXPECT_EQ(BytesOf(notes), "the station account's own notes\n");
    std::filesystem::remove(path);
    if (std::filesystem::exists(path + ".real")) std::filesystem::rename(path + ".real", path);
  }
  EXPECT_EQ(BytesOf(store_.path() + "/CUST.DAT"), customers);
}

}  // namespace
}  // namespace sortkit_test

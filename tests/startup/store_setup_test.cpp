/*
 * Runs startup::CreateStore in temporary directories and judges it by the files it leaves: the
 * password line that opens Zb2.Mas, the number of lines in the file table Zb1.Mas, and the index
 * files by name. Refused calls are judged by files too: Zb1.Mas must not appear, and a Zb2.Mas
 * already there must keep its content.
 */
#include "startup/store_setup.h"

#include <gtest/gtest.h>

#include "tests/support/temp_store.h"

namespace {

TEST(CreateStore, PasswordsAreStoredAsTheMenuComparesThem) {
  struct Case {
    const char* manager;
    bool accepted;
  };
  for (Case c : {Case{" boss ", true}, Case{"12345678", true}, Case{"123456789", false},
                 Case{"", false}, Case{"a,b", false}}) {
    testing_support::TempStore store;
    startup::StoreOptions options;
    options.manager_password = c.manager;
    options.comptroller_password = "owner";
    EXPECT_EQ(startup::CreateStore(store.path() + "/new", options).ok(), c.accepted) << c.manager;
    if (c.accepted) {
      std::string first = store.Read("new/Zb2.Mas").substr(0, 64);
      // " boss " must come back trimmed and in capitals, so the line reads 3,BOSS,OWNER, while
      // 12345678 stays as typed.
      EXPECT_EQ(first.substr(0, first.find('\r')),
                std::string("3,") + (c.manager[0] == ' ' ? "BOSS" : c.manager) + ",OWNER");
    } else {
      EXPECT_FALSE(store.Exists("new/Zb1.Mas"));
    }
  }
}

TEST(CreateStore, RefusesADirectoryThatHoldsAStore) {
  testing_support::TempStore store;
  startup::StoreOptions options;
  options.demo = true;
  ASSERT_TRUE(startup::CreateStore(store.path(), options).ok());
  std::string before = store.Read("Zb2.Mas");
  // Other content goes in first, so a second call that wrote the same bytes again would still
  // show.
  store.Write("Zb2.Mas", "changed by the store");
  EXPECT_FALSE(startup::CreateStore(store.path(), options).ok());
  EXPECT_EQ(store.Read("Zb2.Mas"), "changed by the store");
}

TEST(CreateStore, FileTableHasTwentyEntriesAndIndexesBesideIndexedFiles) {
  testing_support::TempStore store;
  startup::StoreOptions options;
  options.demo = true;
  ASSERT_TRUE(startup::CreateStore(store.path(), options).ok());
  std::string table = store.Read("Zb1.Mas");
  size_t lines = 0;
  // Counts line ends, so a last line without CR LF would not count.
  for (size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 20u);
  for (const char* name : {"ZbCust.IDX", "ZbCust.MAP", "ZbArtr.IDX", "ZbTran.MAP", "ZB3.MAS"}) {
    EXPECT_TRUE(store.Exists(name)) << name;
  }
}

}  // namespace

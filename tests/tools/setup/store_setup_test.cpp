#include "tools/setup/store_setup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "data/store_format.h"
#include "platform/files/dos_path.h"
#include "tests/support/small_mount.h"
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
    tools::setup::StoreOptions options;
    options.manager_password = c.manager;
    options.comptroller_password = "owner";
    EXPECT_EQ(tools::setup::CreateStore(store.path() + "/new", options).ok(), c.accepted)
        << c.manager;
    if (c.accepted) {
      std::string first = store.Read(std::string("new/") + data::store::kStationFile)
                              .substr(0, data::store::kStationRecordLength);
      EXPECT_EQ(first.substr(0, first.find('\r')),
                std::string("3,") + (c.manager[0] == ' ' ? "BOSS" : c.manager) + ",OWNER");
    } else {
      EXPECT_FALSE(store.Exists(std::string("new/") + data::store::kFileTableFile));
    }
  }
}

TEST(CreateStore, RefusesADirectoryThatHoldsAStore) {
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  ASSERT_TRUE(tools::setup::CreateStore(store.path(), options).ok());
  std::string before = store.Read(data::store::kStationFile);
  store.Write(data::store::kStationFile, "changed by the store");
  EXPECT_FALSE(tools::setup::CreateStore(store.path(), options).ok());
  EXPECT_EQ(store.Read(data::store::kStationFile), "changed by the store");
}

// What stopped a set-up keeps its kind through the undoing that follows, whichever
// step ran out of room (the configuration files, the data files, the index kit's
// inserts): a full disk is told from a refusal without reading the words.
TEST(CreateStore, AFailureKeepsItsKindThroughTheUndoing) {
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(8, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  tools::setup::StoreOptions options;
  options.demo = true;
  int failures = 0;
  for (int kilobytes = 8;; kilobytes += 12) {
    ASSERT_TRUE(disk.Mount(kilobytes, &why)) << why;
    platform::Status made = tools::setup::CreateStore(disk.path() + "/store", options);
    if (made.ok()) break;
    ++failures;
    EXPECT_EQ(made.kind(), platform::Status::Kind::kNoSpace)
        << kilobytes << " KB: " << made.message();
  }
  EXPECT_GT(failures, 0);
  ASSERT_TRUE(disk.Mount(64, &why)) << why;
  ASSERT_TRUE(disk.MakeReadOnly(&why)) << why;
  platform::Status refused = tools::setup::CreateStore(disk.path() + "/store", options);
  EXPECT_EQ(refused.kind(), platform::Status::Kind::kDenied) << refused.message();
}

TEST(CreateStore, FileTableHasTwentyEntriesAndIndexesBesideIndexedFiles) {
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  ASSERT_TRUE(tools::setup::CreateStore(store.path(), options).ok());
  std::string table = store.Read(data::store::kFileTableFile);
  size_t lines = 0;
  for (size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 20u);
  for (const char* name :
       {"ZbCust.IDX", "ZbCust.MAP", "ZbArtr.IDX", "ZbTran.MAP", data::store::kKeyFile}) {
    EXPECT_TRUE(store.Exists(name)) << name;
  }
}

// The station file holds the passwords in the clear: only the owner and the store's
// group may read anything of the store, whatever the umask of whoever made it.
TEST(CreateStore, OnlyTheStoresGroupCanUseItWhateverTheUmask) {
  for (mode_t mask : {mode_t{0022}, mode_t{0077}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    testing_support::TempStore store;
    tools::setup::StoreOptions options;
    options.demo = true;
    mode_t previous = umask(mask);
    bool made = tools::setup::CreateStore(store.path() + "/new", options).ok();
    umask(previous);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(stat((store.path() + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.path() + "/new")) {
      ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 02770u : 0660u) << entry.path();
      ++files;
    }
    EXPECT_GT(files, 20);
  }
}

TEST(CreateStore, GroupNamedIsTheStoresAndAnUnknownOneIsRefusedBeforeAnythingIsMade) {
  struct group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  options.group = own->gr_name;
  ASSERT_TRUE(tools::setup::CreateStore(store.path() + "/new", options).ok());
  struct stat st;
  ASSERT_EQ(stat((store.path() + "/new/Zb2.Mas").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, own->gr_gid) << "the directory hands its group on";

  options.group = "no-such-group-zeb";
  platform::Status refused = tools::setup::CreateStore(store.path() + "/other", options);
  EXPECT_EQ(refused.message(), "There is no group no-such-group-zeb");
  // Not even the directory may exist, so the group has to be looked up before it is made.
  EXPECT_FALSE(store.Exists("other"));
}

TEST(CreateStore, TheDemoIsWrittenIntoItsDirectoryWithoutEnteringIt) {
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  options.customers = 5;
  // Named relative to the current directory, which already holds a file of the name
  // of a demo file in another case: the demo must neither enter the new store nor
  // write here.
  store.Write("ZBCUST.MAS", "not the demo's");
  std::filesystem::create_directory("there");
  ASSERT_TRUE(tools::setup::CreateStore("there/demo", options).ok());
  EXPECT_EQ(std::filesystem::current_path().string(), store.path());
  EXPECT_EQ(store.Read("ZBCUST.MAS"), "not the demo's");
  EXPECT_FALSE(store.Exists(".locks"));
  EXPECT_GT(std::filesystem::file_size(store.path() + "/there/demo/ZbCust.Mas"), 0u);
  std::string host;
  // The lookup ignores case, so it finds the file written above under its own spelling. A path
  // inside there/demo would mean drive C still pointed at the new store.
  ASSERT_TRUE(platform::ResolveDosPath("C:ZbCust.Mas", &host).ok());
  EXPECT_EQ(host, "./ZBCUST.MAS");  // drive C is the current directory again
}

}  // namespace

namespace {

// A store made in a folder of its own first and then copied in (as on a network
// file system) holds what the same store made in place holds, but for the spent
// journals and the lock folder; the folder goes. One whose copy fails leaves no store behind.
TEST(CreateStore, AStoreMadeAsideAndCopiedInIsTheStoreMadeInPlace) {
  testing_support::TempStore store;
  tools::setup::StoreOptions options;
  options.demo = true;
  options.customers = 40;
  ASSERT_TRUE(tools::setup::CreateStore(store.path() + "/here", options).ok());
  std::filesystem::create_directory(store.path() + "/aside");
  options.staging_parent = store.path() + "/aside";
  ASSERT_TRUE(tools::setup::CreateStore(store.path() + "/copied", options).ok());
  EXPECT_TRUE(std::filesystem::is_empty(store.path() + "/aside"));
  std::set<std::string> in_place, copied;
  for (const auto& entry : std::filesystem::directory_iterator(store.path() + "/here")) {
    std::string name = entry.path().filename().string();
    // The lock folder the stations make for themselves when they first lock.
    if (!name.ends_with(".JNL") && name != ".locks") in_place.insert(name);
  }
  for (const auto& entry : std::filesystem::directory_iterator(store.path() + "/copied")) {
    std::string name = entry.path().filename().string();
    copied.insert(name);
    EXPECT_EQ(store.Read("copied/" + name), store.Read("here/" + name)) << name;
  }
  EXPECT_EQ(copied, in_place);

  // A directory that cannot take the files: nothing of the store stays in it.
  std::filesystem::create_directory(store.path() + "/full");
  std::filesystem::create_directory(store.path() + "/full/ZbCust.Mas");
  platform::Status refused = tools::setup::CreateStore(store.path() + "/full", options);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(store.Exists("full/Zb1.Mas"));
  EXPECT_FALSE(store.Exists("full/ZbArtr.IDX"));
  EXPECT_TRUE(std::filesystem::is_empty(store.path() + "/aside"));
}

}  // namespace

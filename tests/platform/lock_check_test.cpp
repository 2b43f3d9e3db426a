// The lock check an administrator runs on a mount before a store goes live there.
#include "platform/lock_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/locks.h"
#include "tests/support/temp_store.h"

namespace {

// The store must be empty again after the first check, so the check has to remove its lock file
// and also the .locks folder when it made that folder itself.
TEST(CheckLocks, LocalDirectoryKeepsLocksAndNothingIsLeftBehind) {
  testing_support::TempStore store;
  std::string file_system;
  platform::Status status = platform::CheckLocks(store.path(), &file_system);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(file_system.empty());
  EXPECT_TRUE(std::filesystem::is_empty(store.path()));

  // A store's own lock folder stays.
  std::filesystem::create_directory(store.path() + "/.locks");
  // This time the folder was there before the check, so only what the check put inside it may go.
  EXPECT_TRUE(platform::CheckLocks(store.path(), &file_system).ok());
  EXPECT_TRUE(std::filesystem::is_directory(store.path() + "/.locks"));
  EXPECT_TRUE(std::filesystem::is_empty(store.path() + "/.locks"));

  EXPECT_EQ(platform::CheckLocks(store.path() + "/missing", &file_system).message(),
            store.path() + "/missing is not a directory");
}

TEST(CheckLocks, CheckLockHeldElsewhereIsNamedAndLeftAlone) {
  testing_support::TempStore store;
  platform::LockSet other;  // held by this process, as another check would hold it
  bool granted = false;
  // The name is the one the check itself locks, which makes the two collide. The false asks for
  // the lock without waiting, so granted has to be tested as well as the status.
  ASSERT_TRUE(other.Lock({{store.path(), "zeb-setup-check"}}, false, &granted).ok());
  ASSERT_TRUE(granted);
  std::string file_system;
  EXPECT_EQ(platform::CheckLocks(store.path(), &file_system).message(),
            "A first process could not take a lock in " + store.path() +
                "/.locks: it is held by another process");
  // The refused check must not tidy up the file. With the file deleted, another process could
  // create and lock a new one of the same name while this lock still stood on the old one.
  EXPECT_TRUE(other.Holds({store.path(), "zeb-setup-check"}));
  EXPECT_TRUE(std::filesystem::exists(store.path() + "/.locks/zeb-setup-check"));
}

TEST(MountKeepsLocks, MountsThatLockOnThisMachineOnlyAreRefused) {
  struct Case {
    const char* type;
    const char* options;
    const char* named;  // what the refusal names; null: accepted
  };
  const Case cases[] = {
      {"ext4", "rw,relatime", nullptr},
      {"nfs4", "rw,relatime,vers=4.2,hard,proto=tcp,local_lock=none", nullptr},
      {"nfs", "rw,vers=3,nolock,proto=tcp", "(nolock)"},
      {"nfs4", "rw,vers=4.1,local_lock=all", "(local_lock=all)"},
      {"nfs", "rw,vers=3,local_lock=posix", "(local_lock=posix)"},
      {"cifs", "rw,vers=3.1.1,cache=strict,nobrl", "(nobrl)"},
      {"cifs", "rw,vers=3.1.1,cache=strict", nullptr},
      {"fuse.sshfs", "rw,nosuid,nodev", "(sshfs)"},
      {"ext4", "rw,nolock", nullptr},  // only a network mount's nolock means anything
  };
  for (const Case& c : cases) {
    platform::Status status = platform::MountKeepsLocks(c.type, c.options);
    // A null named doubles as the expected result: such a mount must be accepted, and the message
    // checks below are skipped for it.
    EXPECT_EQ(status.ok(), c.named == nullptr) << c.type << " " << c.options;
    if (c.named != nullptr) {
      // The refusal has to quote the option or file system at fault, such as (nolock), so that the
      // administrator knows what to change.
      EXPECT_NE(status.message().find(c.named), std::string::npos) << status.message();
      EXPECT_NE(status.message().find("keeps locks on this machine only"), std::string::npos);
    }
  }
}

}  // namespace

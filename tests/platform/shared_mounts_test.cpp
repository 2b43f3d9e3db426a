/*
 * Tests how a mount is judged fit to hold a store: first by its type and options, then by a record
 * of a passed check that can admit a mount otherwise refused, and last by finding the mount a path
 * lies on. The judging calls take a mount's facts as plain strings, so no network mount is needed
 * for them. The record tests work in a folder made afresh for each one, and the pass has to be
 * recorded before the refused mount is accepted. Tests that need root or a real mount skip where
 * they cannot have it.
 */
#include "platform/files/shared_mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/small_mount.h"

namespace {

// Type and options are judged together: nolock refuses an nfs mount but not an ext4 one, and sshfs
// is refused though its options say nothing of locks.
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
    EXPECT_EQ(status.ok(), c.named == nullptr) << c.type << " " << c.options;
    // The refusal has to name the option or type at fault as well as the reason, so that an
    // administrator can tell what to change.
    if (c.named != nullptr) {
      EXPECT_NE(status.message().find(c.named), std::string::npos) << status.message();
      EXPECT_NE(status.message().find("keeps locks on this machine only"), std::string::npos);
    }
  }
}

// A folder only the superuser may change, for a record of passed checks; where the
// test cannot be root, it skips.
class PassedChecks : public ::testing::Test {
 protected:
  // mkdtemp writes the folder's real name over the X's, so pattern has to be a writable array. It
  // makes the folder with mode 0700; 0755 lets others read it while only the owner can still
  // change it.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: only the superuser keeps the record";
    char pattern[] = "/tmp/zeb-checks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    chmod(folder_.c_str(), 0755);
    file_ = folder_ + "/shared-checks";
  }
  // This runs after a skipped SetUp too, when folder_ is still empty and there is nothing to
  // remove.
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  // Only a name after SetUp: the file itself appears with the first RecordPassedCheck.
  std::string file_;
};

const platform::MountFacts kMoose = {"/srv/store", "fuse.mfs", "mfsmaster:9421",
                                     "rw,relatime,user_id=0,group_id=0,allow_other"};
const platform::MountFacts kNoLock = {"/srv/store", "nfs", "server:/stores", "rw,vers=3,nolock"};
// The options are the same as those of kMoose, so the different verdicts on the two cannot come
// from the options.
const platform::MountFacts kGluster = {"/srv/store", "fuse.glusterfs", "server:/store",
                                       "rw,relatime,user_id=0,group_id=0,allow_other"};

TEST_F(PassedChecks, ARefusedMountServesOnceTheCheckPassedOnThatVeryMount) {
  // Refused in the words of the check, the record not there yet.
  EXPECT_TRUE(platform::MountServesAStore(kGluster, file_).ok());
  platform::Status moose = platform::MountServesAStore(kMoose, file_);
  EXPECT_NE(moose.message().find("MooseFS"), std::string::npos) << moose.message();
  EXPECT_EQ(platform::MountServesAStore(kNoLock, file_).message(),
            platform::MountKeepsLocks(kNoLock.type, kNoLock.options).message());

  ASSERT_TRUE(platform::RecordPassedCheck(kMoose, file_).ok());
  ASSERT_TRUE(platform::RecordPassedCheck(kMoose, file_).ok());  // replaces its line
  EXPECT_TRUE(platform::MountServesAStore(kMoose, file_).ok());
  EXPECT_FALSE(platform::MountServesAStore(kNoLock, file_).ok()) << "another mount";
  // The line is read as six words parted by white space. Had the second RecordPassedCheck added a
  // line instead of replacing its own, the read of a seventh word below would succeed.
  std::ifstream record(file_);
  std::string kind, date, version, type, source, options, more;
  record >> kind >> date >> version >> type >> source >> options;
  EXPECT_EQ(kind + " " + type + " " + source + " " + options,
            "passed fuse.mfs mfsmaster:9421 rw,relatime,user_id=0,group_id=0,allow_other");
  EXPECT_EQ(date.size(), 10u) << date;
  EXPECT_FALSE(record >> more) << "one line per mount";

  // The same source mounted otherwise since is not the mount that passed.
  platform::MountFacts changed = kMoose;
  // One more option is enough to lose the pass, though point, type and source are unchanged.
  changed.options += ",noatime";
  EXPECT_FALSE(platform::MountServesAStore(changed, file_).ok());
}

// A record a clerk could have written is not believed.
TEST_F(PassedChecks, ARecordAnotherAccountCouldChangeIsNotBelieved) {
  ASSERT_TRUE(platform::RecordPassedCheck(kMoose, file_).ok());
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const std::string link = folder_ + "/link";
  // Each case spoils one thing only, the mode or the owner of either the file or its folder. An
  // ASSERT in these lambdas leaves the lambda alone, so the loop goes on after a failed plant.
  const Case cases[] = {
      {"a record the group may write", [&] { chmod(file_.c_str(), 0664); }},
      {"a record of another owner", [&] { ASSERT_EQ(chown(file_.c_str(), 4242, 0), 0); }},
      {"a folder others may write", [&] { chmod(folder_.c_str(), 0777); }},
      {"a folder of another owner", [&] { ASSERT_EQ(chown(folder_.c_str(), 4242, 0), 0); }},
  };
  for (const Case& c : cases) {
    c.plant();
    EXPECT_FALSE(platform::MountServesAStore(kMoose, file_).ok()) << c.what;
    // Mode and owner of both are put back whatever the case changed. The accepted check that
    // follows shows that the refusal came from this case's change and that the next case starts
    // from a good record.
    chmod(file_.c_str(), 0644);
    chmod(folder_.c_str(), 0755);
    ASSERT_EQ(chown(file_.c_str(), 0, 0), 0);
    ASSERT_EQ(chown(folder_.c_str(), 0, 0), 0);
    EXPECT_TRUE(platform::MountServesAStore(kMoose, file_).ok()) << "mended after " << c.what;
  }
  // A link at the record's name, to a file that says the mount passed.
  ASSERT_EQ(rename(file_.c_str(), link.c_str()), 0);
  // The link leads to the very record that was accepted a moment ago, so only its being a link can
  // cause the refusal.
  ASSERT_EQ(symlink(link.c_str(), file_.c_str()), 0);
  EXPECT_FALSE(platform::MountServesAStore(kMoose, file_).ok());
}

// The mount table is read for the path's own mount, not its parent's.
TEST(FindMount, GivesTheMountThePathLiesOn) {
  platform::MountFacts mount;
  ASSERT_TRUE(platform::FindMount("/proc/self", &mount));
  EXPECT_EQ(mount.type, "proc");
  EXPECT_EQ(mount.point, "/proc");
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(64, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  // The folder lies one level below the mount point, so the lookup has to walk up to disk.path()
  // and stop there, not at the file system around it.
  std::filesystem::create_directory(disk.path() + "/store");
  ASSERT_TRUE(platform::FindMount(disk.path() + "/store", &mount));
  EXPECT_EQ(mount.point, disk.path());
  EXPECT_EQ(mount.type, "tmpfs");
  EXPECT_FALSE(platform::NetworkMountType(mount.type));
  EXPECT_TRUE(platform::DirectoryServesAStore(disk.path() + "/store").ok());
  for (const char* type : {"nfs4", "cifs", "fuse.glusterfs", "fuse.sshfs"}) {
    EXPECT_TRUE(platform::NetworkMountType(type)) << type;
  }
}

}  // namespace

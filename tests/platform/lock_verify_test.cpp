// A lock held across an edit, verified before the write it guards: a lock that is
// gone behind the holder's back (its descriptor fails, as a network file system's
// do once the server gave the locks up; or it was dropped and another station took
// it) is said lost, and the check never takes it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/files/fcntl_lock.h"
#include "platform/locks/locks.h"
#include "tests/support/child_process.h"
#include "tests/support/lost_lock.h"
#include "tests/support/temp_store.h"

namespace {

using Kind = platform::Status::Kind;

// Whether another process is refused the lock now (asked from a child, without waiting).
bool RefusedToAnother(const platform::LockName& lock) {
  return testing_support::RunInChild([&lock] {
           bool granted = false;
           platform::LockSet other;
           return other.Lock({lock}, false, &granted).ok() ? (granted ? 0 : 1) : 2;
         }) == 1;
}

// Another station that takes the lock once it is free and holds it until it is stopped.
class OtherHolder {
 public:
  explicit OtherHolder(const platform::LockName& lock)
      : child_([&lock](const testing_support::ChildProcess::Channel& test) {
          platform::LockSet other;
          bool granted = false;
          if (!other.Lock({lock}, true, &granted).ok() || !granted || !test.Say("y")) return 2;
          pause();
          return 0;
        }) {
    if (!child_.HeardThat('y')) ADD_FAILURE() << "the other holder has no lock";
  }

 private:
  testing_support::ChildProcess child_;
};

TEST(LockVerify, ALockGoneBehindItsHoldersBackIsSaidLostAndNeverTakenAgain) {
  struct Case {
    const char* what;
    // What happens to the held lock before the check: 'k' nothing, 'c' its
    // descriptor fails every call, 'd' dropped, 't' dropped and taken by another
    // station.
    char fate;
    bool held;
    const char* reason;  // the end of the lost lock's message
  };
  const Case cases[] = {
      {"kept", 'k', true, ""},
      {"descriptor gone", 'c', false, ": Bad file descriptor"},
      {"dropped, as a client that opened the file again without its locks", 'd', false,
       ": nobody holds it"},
      {"taken by another station", 't', false, ": another process holds it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempStore store;
    const platform::LockName lock{store.path(), "ZbArct.lck"};
    platform::LockSet set;
    bool granted = false;
    ASSERT_TRUE(set.Lock({lock}, false, &granted).ok());
    ASSERT_TRUE(granted);
    std::string path = store.path() + "/.locks/ZbArct.lck";
    std::unique_ptr<OtherHolder> other;
    if (c.fate != 'k') {
      ASSERT_TRUE(testing_support::LoseLock(path, c.fate == 'c'
                                                      ? testing_support::LockLoss::kDescriptorFails
                                                      : testing_support::LockLoss::kLockDropped));
    }
    if (c.fate == 't') other = std::make_unique<OtherHolder>(lock);
    platform::Status verified = set.Verify(lock);
    EXPECT_EQ(verified.ok(), c.held) << verified.message();
    if (!c.held) {
      EXPECT_EQ(verified.kind(), Kind::kLost);
      EXPECT_NE(verified.message().find(path + " is no longer held"), std::string::npos)
          << verified.message();
      EXPECT_TRUE(verified.message().ends_with(c.reason)) << verified.message();
    }
    // A second check says the same: the first took nothing.
    EXPECT_EQ(set.Verify(lock).ok(), c.held);
    EXPECT_EQ(RefusedToAnother(lock), c.fate == 'k' || c.fate == 't') << "nothing taken again";
    set.UnlockAll();
  }
}

TEST(LockVerify, AnUnheldLockIsNeverSaidHeld) {
  testing_support::TempStore store;
  platform::LockSet set;
  platform::Status verified = set.Verify({store.path(), "never.lck"});
  EXPECT_EQ(verified.kind(), Kind::kLost);
  EXPECT_TRUE(verified.message().ends_with("never.lck is not held")) << verified.message();
}

TEST(LockVerify, ALockOfTheOpenFileIsAskedOnItsOwnDescriptor) {
  testing_support::TempStore store;
  std::string path = store.path() + "/MAP";
  int holder = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  using platform::LockKind;
  ASSERT_EQ(platform::SetFcntlLock(holder, F_RDLCK, false, 0, 1, LockKind::kOpenFile), 0);
  EXPECT_EQ(platform::FcntlLockLost(holder, F_RDLCK, 0, 1, LockKind::kOpenFile), 0);
  // Another reader shares the shared lock; it is not lost for that.
  ASSERT_EQ(platform::SetFcntlLock(other, F_RDLCK, false, 0, 1, LockKind::kOpenFile), 0);
  EXPECT_EQ(platform::FcntlLockLost(holder, F_RDLCK, 0, 1, LockKind::kOpenFile), 0);
  // Given up behind the holder's back: lost, whether nobody has it or a writer took it.
  ASSERT_EQ(platform::SetFcntlLock(holder, F_UNLCK, false, 0, 1, LockKind::kOpenFile), 0);
  ASSERT_EQ(platform::SetFcntlLock(other, F_UNLCK, false, 0, 1, LockKind::kOpenFile), 0);
  EXPECT_EQ(platform::FcntlLockLost(holder, F_RDLCK, 0, 1, LockKind::kOpenFile), ENOLCK);
  ASSERT_EQ(platform::SetFcntlLock(other, F_WRLCK, false, 0, 1, LockKind::kOpenFile), 0);
  EXPECT_EQ(platform::FcntlLockLost(holder, F_RDLCK, 0, 1, LockKind::kOpenFile), EAGAIN);
  close(holder);
  EXPECT_EQ(platform::FcntlLockLost(holder, F_WRLCK, 0, 1, LockKind::kOpenFile), EBADF);
  close(other);
}

}  // namespace

// The lock check an administrator runs on a mount before a store goes live there.
#include "tools/check/lock_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/locks/locks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_store.h"

namespace {

TEST(CheckLocks, LocalDirectoryKeepsLocksAndNothingIsLeftBehind) {
  testing_support::TempStore store;
  std::string file_system;
  platform::Status status = tools::check::CheckLocks(store.path(), &file_system);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(file_system.empty());
  // is_empty counts names that begin with a dot, so a .locks folder left by the check would fail
  // this.
  EXPECT_TRUE(std::filesystem::is_empty(store.path()));

  // A store's own lock folder stays.
  std::filesystem::create_directory(store.path() + "/.locks");
  EXPECT_TRUE(tools::check::CheckLocks(store.path(), &file_system).ok());
  EXPECT_TRUE(std::filesystem::is_directory(store.path() + "/.locks"));
  EXPECT_TRUE(std::filesystem::is_empty(store.path() + "/.locks"));

  // The output string still holds the earlier result here, so the message alone is compared.
  EXPECT_EQ(tools::check::CheckLocks(store.path() + "/missing", &file_system).message(),
            store.path() + "/missing is not a directory");
}

TEST(CheckLocks, CheckLockHeldElsewhereIsNamedAndLeftAlone) {
  testing_support::TempStore store;
  platform::LockSet other;  // held by this process, as another check would hold it
  bool granted = false;
  // The status tells whether the request could be carried out and granted whether the lock was
  // given. Both are needed, or the check below would meet no held lock.
  ASSERT_TRUE(other.Lock({{store.path(), "zeb-setup-check"}}, false, &granted).ok());
  ASSERT_TRUE(granted);
  std::string file_system;
  EXPECT_EQ(tools::check::CheckLocks(store.path(), &file_system).message(),
            "A first process could not take a lock in " + store.path() +
                "/.locks: it is held by another process");
  // The check must neither release nor delete a lock it did not take itself; both the holder's
  // view and the file are looked at.
  EXPECT_TRUE(other.Holds({store.path(), "zeb-setup-check"}));
  EXPECT_TRUE(std::filesystem::exists(store.path() + "/.locks/zeb-setup-check"));
}

// Two processes of this machine stand in for the two machines: a local directory
// keeps everything the check proves, and the check leaves nothing behind.
TEST(CheckShared, TwoChecksAtOnceFindEachOtherAndPass) {
  testing_support::TempStore store;
  tools::check::SharedCheckLimits limits;
  limits.rounds = 20;
  limits.names = 4;
  testing_support::ChildProcess other([&](const testing_support::ChildProcess::Channel&) {
    return tools::check::CheckShared(store.path(), limits, [](const std::string&) {}).ok() ? 0 : 1;
  });
  std::vector<std::string> said;
  platform::Status status = tools::check::CheckShared(
      store.path(), limits, [&](const std::string& line) { said.push_back(line); });
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(other.Wait(), 0);
  ASSERT_EQ(said.size(), 7u);
  EXPECT_EQ(said[2], "Locks: a lock held on either machine is refused on the other.");
  EXPECT_EQ(said[3],
            "Data written under the lock on the other machine and read here under it, 20 "
            "rounds: stale through the mapping 0, through pread 0, through a fresh open 0.");
  EXPECT_EQ(said[4],
            "Files grown under the lock on the other machine and read here under it, 20 rounds: "
            "lengthened, then written: stale through the mapping 0, through pread 0, through a "
            "fresh open 0; written past the end: stale through the mapping 0, through pread 0, "
            "through a fresh open 0.");
  EXPECT_EQ(said[5],
            "Journal files made and removed on the other machine, 4: 0 not seen so "
            "here at once.");
  EXPECT_EQ(said[6].rfind("A lock whose holder on the other machine was killed was free here", 0),
            0u);
  EXPECT_TRUE(std::filesystem::is_empty(store.path()));
}

TEST(CheckShared, ACheckAloneGivesUpWithWhatToDo) {
  testing_support::TempStore store;
  tools::check::SharedCheckLimits limits;
  // Keeps the test short, and appears in the message as "within 1 s".
  limits.partner_wait_seconds = 1;
  platform::Status status =
      tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
  EXPECT_EQ(status.message(),
            "No check started on another machine within 1 s: run zeb-setup --check-shared DIR on "
            "a second machine at the same time, on the same store directory");
  EXPECT_TRUE(std::filesystem::is_empty(store.path()));
  EXPECT_EQ(tools::check::CheckShared(store.path() + "/missing", limits, [](const std::string&) {})
                .message(),
            store.path() + "/missing is not a directory");
}

// The other check stops half way (a machine switched off): this one says so
// instead of waiting for good.
TEST(CheckShared, AnOtherCheckThatStopsIsNamed) {
  testing_support::TempStore store;
  tools::check::SharedCheckLimits limits;
  {
    testing_support::ChildProcess stopping([&](const testing_support::ChildProcess::Channel&) {
      tools::check::CheckShared(store.path(), limits, [](const std::string& line) {
        if (line.rfind("Locks:", 0) == 0) _exit(0);  // stops half way
      });
      return 1;
    });
    platform::Status status =
        tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
    stopping.Wait();
    EXPECT_EQ(status.message(), "The check on the other machine stopped");
  }

  // What the stopped check left does not hold up the next pair.
  limits.rounds = 2;
  limits.names = 1;
  testing_support::ChildProcess other([&](const testing_support::ChildProcess::Channel&) {
    return tools::check::CheckShared(store.path(), limits, [](const std::string&) {}).ok() ? 0 : 1;
  });
  platform::Status status =
      tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(other.Wait(), 0);
}

// Locks kept apart between the two checks, as a file system that keeps each
// machine's locks to that machine keeps them: two checks in two threads of one
// process, whose locks (of the process, as the check's are) never stand in each
// other's way. They still find each other, and both name the cause.
TEST(CheckShared, LocksThatAreNotSharedAreNamedOnBothSides) {
  testing_support::TempStore store;
  tools::check::SharedCheckLimits limits;
  limits.answer_wait_seconds = 5;
  platform::Status statuses[2];
  std::thread other([&] {
    statuses[1] = tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
  });
  statuses[0] = tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
  other.join();
  for (const platform::Status& status : statuses) {
    EXPECT_EQ(status.message().rfind("Locks are not shared between the machines: a lock held on "
                                     "either machine is not seen on the other (",
                                     0),
              0u)
        << status.message();
  }
  EXPECT_TRUE(std::filesystem::is_empty(store.path()));
}

// A file of another check whose beat does not move: once its beat has stood still
// and it is older than this check's own by the leftover time, it is a stopped
// check's and goes; until then it stays, and a check alone says that it saw it
// and what that can mean.
TEST(CheckShared, FilesOfACheckThatDoesNotBeatAreJudgedByAge) {
  struct Case {
    const char* what;
    int age_seconds;
    int leftover_seconds;
    bool removed;
    const char* said;
  };
  const Case cases[] = {
      {"left an hour ago", 3600, 1, true, "No check started on another machine within 2 s"},
      {"written just now", 0, 5, false,
       "A check of another machine has its file in STORE/.check-shared, but what it writes "
       "there did not change as seen here within 2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempStore store;
    const std::string folder = store.path() + "/.check-shared";
    std::filesystem::create_directory(folder);
    const std::string here = folder + "/here.0000000000000001";
    store.Write(".check-shared/here.0000000000000001",
                "00000000000000000007 waiting -      -               \n");
    store.Write(".check-shared/sig.0000000000000001", "");
    auto stamp =
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(c.age_seconds);
    std::filesystem::last_write_time(here, stamp);
    tools::check::SharedCheckLimits limits;
    limits.partner_wait_seconds = 2;
    limits.leftover_seconds = c.leftover_seconds;
    platform::Status status =
        tools::check::CheckShared(store.path(), limits, [](const std::string&) {});
    std::string said = c.said;
    if (size_t at = said.find("STORE"); at != std::string::npos) {
      said.replace(at, 5, store.path());
    }
    EXPECT_EQ(status.message().rfind(said, 0), 0u) << status.message();
    EXPECT_EQ(std::filesystem::exists(here), !c.removed);
  }
}

}  // namespace

// Stations waiting for overlapping sets of locks, each naming its set in its own
// order, as real processes: every station gets its whole set again and again, and
// none is ever refused for a deadlock, because a set is always taken in one order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/locks.h"
#include "tests/support/temp_store.h"

namespace {

constexpr int kRounds = 200;

// A station taking its set kRounds times, waiting each time, and letting go at once:
// exit status 0 when every round was granted, 1 when one was refused or failed.
pid_t StartStation(const std::string& directory, const std::vector<std::string>& names) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<platform::LockName> set;
  for (const std::string& name : names) set.push_back({directory, name});
  for (int round = 0; round < kRounds; ++round) {
    bool granted = false;
    if (!platform::HeldLocks().Lock(set, true, &granted).ok() || !granted) _exit(1);
    for (const platform::LockName& lock : set) {
      if (!platform::HeldLocks().Holds(lock)) _exit(1);
    }
    platform::HeldLocks().UnlockAll();
  }
  _exit(0);
}

TEST(LockOrder, StationsWaitingOnOverlappingSetsNeverDeadlock) {
  testing_support::TempStore store;
  const std::vector<std::vector<std::string>> sets = {
      {"A.lck", "B.lck", "C.lck"},
      {"C.lck", "B.lck", "A.lck"},
      {"B.lck", "C.lck"},
      {"C.lck", "A.lck"},
  };
  std::vector<pid_t> stations;
  for (const auto& names : sets) stations.push_back(StartStation(store.path(), names));
  // A deadlock that the system did not break would leave the stations waiting for
  // ever: after a generous bound they are stopped and the test fails.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t i = 0; i < stations.size(); ++i) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(stations[i], &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      for (size_t j = i; j < stations.size(); ++j) kill(stations[j], SIGKILL);
      for (size_t j = i; j < stations.size(); ++j) waitpid(stations[j], nullptr, 0);
      FAIL() << "the stations are still waiting for one another";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station " << i + 1;
  }
}

}  // namespace

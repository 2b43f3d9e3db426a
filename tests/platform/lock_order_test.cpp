// Stations waiting for overlapping sets of locks, each naming its set in its own
// order, as real processes: every station gets its whole set again and again, and
// none is ever refused for a deadlock, because a set is always taken in one order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/locks/locks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_store.h"

namespace {

constexpr int kRounds = 200;

// A station taking its set kRounds times, waiting each time, and letting go at once:
// exit status 0 when every round was granted, 1 when one was refused or failed.
std::unique_ptr<testing_support::ChildProcess> StartStation(const std::string& directory,
                                                            const std::vector<std::string>& names) {
  return std::make_unique<testing_support::ChildProcess>(
      [&](const testing_support::ChildProcess::Channel&) {
        std::vector<platform::LockName> set;
        for (const std::string& name : names) set.push_back({directory, name});
        for (int round = 0; round < kRounds; ++round) {
          bool granted = false;
          if (!platform::HeldLocks().Lock(set, true, &granted).ok() || !granted) return 1;
          for (const platform::LockName& lock : set) {
            if (!platform::HeldLocks().Holds(lock)) return 1;
          }
          platform::HeldLocks().UnlockAll();
        }
        return 0;
      });
}

TEST(LockOrder, StationsWaitingOnOverlappingSetsNeverDeadlock) {
  testing_support::TempStore store;
  const std::vector<std::vector<std::string>> sets = {
      {"A.lck", "B.lck", "C.lck"},
      {"C.lck", "B.lck", "A.lck"},
      {"B.lck", "C.lck"},
      {"C.lck", "A.lck"},
  };
  std::vector<std::unique_ptr<testing_support::ChildProcess>> stations;
  for (const auto& names : sets) stations.push_back(StartStation(store.path(), names));
  // A deadlock that the system did not break would leave the stations waiting for
  // ever: after a generous bound they are stopped and the test fails.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t i = 0; i < stations.size(); ++i) {
    while (stations[i]->Running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Those still waiting are killed as their objects go.
    if (stations[i]->Running()) FAIL() << "the stations are still waiting for one another";
    EXPECT_EQ(stations[i]->Wait(), 0) << "station " << i + 1;
  }
}

}  // namespace

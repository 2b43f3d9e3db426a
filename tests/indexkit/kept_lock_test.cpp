// A search's shared lock kept between commands is one the system holds: nothing
// else the process does with the same files (a second open of the index that fails
// part way, closing what it opened) can drop it behind the kept lock's back. Were
// it dropped, another station could change the index at once and the next search
// would answer from the nodes the last one read: the old key found, the new one
// not.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "data/indexkit/create.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/child_process.h"

namespace indexkit_test {
namespace {

// Another station, a process of its own with the index open before the first
// station keeps its lock: told through a pipe, it replaces the key at once.
class OtherStation {
 public:
  explicit OtherStation(int record)
      : child_([record](const testing_support::ChildProcess::Channel& test) {
          data::indexkit::ResetKit();
          bool opened =
              Send("Y\\2").status == kit::kOk && Send("O\\C:KEPT.IDX\\1").status == kit::kOk;
          if (!test.Hear() || !opened) return 2;
          int status = Send("R\\1\\" + std::to_string(record) + "\\1\\OLD\\NEW").status;
          return test.Say(std::string(1, static_cast<char>(status))) && status == kit::kOk ? 0 : 1;
        }) {}
  // Has the key replaced and waits until it is; false when the station failed.
  bool Replace() {
    if (!child_.Tell()) return false;
    bool replaced = child_.HeardThat(static_cast<char>(kit::kOk));
    return child_.Wait() == 0 && replaced;
  }

 private:
  testing_support::ChildProcess child_;
};

// Leaves little more room for mappings than the process uses now: mapping a
// second index file (far larger) fails after its map file was opened. (Not under
// the address sanitizer, which reserves far more address space than it uses.)
[[maybe_unused]] void TightenAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{now + (8 << 20), now + (8 << 20)};
  setrlimit(RLIMIT_AS, &limit);
}

struct SecondOpen {
  const char* what;
  const char* command;
  void (*before)();
};

// One round: returns what the first station found after the other one's change,
// or what failed on the way, in a process of its own (the limit stays there).
std::string Round(const SecondOpen& second) {
  data::indexkit::ResetKit();
  if (Send("Y\\2").status != kit::kOk || Send("O\\C:KEPT.IDX\\1").status != kit::kOk) {
    return "cannot open";
  }
  Reply found = Send("G\\1\\1\\OLD");
  if (found.status != kit::kOk || found.key != "OLD") return "no OLD to begin with";
  OtherStation other(found.record);
  found = Send("G\\1\\1\\OLD");  // kept from here on
  if (second.before != nullptr) second.before();
  int opened = Send(second.command).status;
  if (opened == kit::kOk) return "the second open did not fail";
  if (!other.Replace()) return "the other station could not replace the key";
  Reply now = Send("G\\1\\1\\NEW");
  if (now.status != kit::kOk || now.key != "NEW") {
    return "after the change, a search for NEW found \"" + now.key + "\" (status " +
           std::to_string(now.status) + ")";
  }
  return "";
}

TEST_F(KitTest, AKeptLockOutlivesASecondOpenOfTheIndexThatFailsAfterOpeningItsMapFile) {
  const SecondOpen cases[] = {
      // Both of its files are the first index's map file.
      {"named as its own map file", "O\\C:KEPT.MAP\\2", nullptr},
#ifndef __SANITIZE_ADDRESS__
      // The sanitizer reserves far more address space than it uses.
      {"a mapping refused under a tight address-space limit", "O\\C:KEPT.IDX\\2",
       TightenAddressSpace},
#endif
  };
  for (const SecondOpen& second : cases) {
    SCOPED_TRACE(second.what);
    for (int round = 0; round < 10; ++round) {
      ASSERT_TRUE(kit::CreateIndex("C:KEPT.IDX", 8, 1, 'A').ok());
      ASSERT_EQ(Send("O\\C:KEPT.IDX\\1").status, kit::kOk);
      ASSERT_EQ(Send("I\\1\\OLD").status, kit::kOk);
      data::indexkit::ResetKit();
      testing_support::ChildProcess station(
          [&second](const testing_support::ChildProcess::Channel& test) {
            std::string failure = Round(second);
            test.Say(failure);
            return failure.empty() ? 0 : 1;
          });
      std::string failure = station.ReadToEnd();
      ASSERT_EQ(station.Wait(), 0) << "round " << round << ": " << failure;
    }
  }
}

}  // namespace
}  // namespace indexkit_test

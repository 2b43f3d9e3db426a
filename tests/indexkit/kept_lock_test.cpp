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

namespace indexkit_test {
namespace {

// Another station, a process of its own with the index open before the first
// station keeps its lock: told through a pipe, it replaces the key at once.
class OtherStation {
 public:
  explicit OtherStation(int record) {
    if (pipe(go_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    data::indexkit::ResetKit();
    char byte = 0;
    bool opened = Send("Y\\2").status == kit::kOk && Send("O\\C:KEPT.IDX\\1").status == kit::kOk;
    if (read(go_[0], &byte, 1) != 1 || !opened) _exit(2);
    int status = Send("R\\1\\" + std::to_string(record) + "\\1\\OLD\\NEW").status;
    byte = static_cast<char>(status);
    _exit(write(done_[1], &byte, 1) == 1 && status == kit::kOk ? 0 : 1);
  }
  // Has the key replaced and waits until it is; false when the station failed.
  bool Replace() {
    char byte = 1;
    if (pid_ <= 0 || write(go_[1], &byte, 1) != 1) return false;
    int status = 0;
    bool replaced = read(done_[0], &byte, 1) == 1 && byte == kit::kOk;
    return waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           replaced;
  }
  ~OtherStation() {
    for (int fd : {go_[0], go_[1], done_[0], done_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  int done_[2] = {-1, -1};
};

// Leaves little more room for mappings than the process uses now: mapping a
// second index file (far larger) fails after its map file was opened.
void TightenAddressSpace() {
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
      pid_t station = fork();
      ASSERT_GE(station, 0);
      if (station == 0) {
        std::string failure = Round(second);
        std::ofstream("round.failure") << failure;
        _exit(failure.empty() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(station, &status, 0), station);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "round " << round << ": " << store_.Read("round.failure");
    }
  }
}

}  // namespace
}  // namespace indexkit_test

// Stations killed in the middle of their commands. Several `zeb-index run` processes
// work on one index in network mode 2; one of them is given a batch of inserts and
// deletes and killed with SIGKILL a few milliseconds later, over and over. Their
// flushes are off: what a killed process wrote stays in the system's cache either
// way, and without the waits for the disk a command spends more of its time between
// its writes, where a kill that nothing rolled back would do harm. The others must carry on with
// every answer as expected, and at the end the index must pass the check and hold exactly the
// records every process was told it holds. The one command a killed process may
// have been in the middle of is settled by looking for its key afterwards: it
// happened entirely or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/status_codes.h"
#include "tests/support/journal_file.h"
#include "tests/support/temp_store.h"

extern char** environ;

namespace {

namespace kit = data::indexkit;

constexpr int kSurvivors = 3;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr int kExtraKillsForAJournal = 400;

struct Answer {
  int status = -1;
  uint32_t record = 0;
  std::string key;
};

// One `zeb-index run KILL.IDX` process, fed through a pipe, answering through
// another, with ZEB_SYNC=off.
class Station {
 public:
  Station() {
    // Close-on-exec, so that no other station started meanwhile holds these pipes
    // open: the answers end when this process does.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::string_view(*variable).substr(0, 9) != "ZEB_SYNC=") environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>("ZEB_SYNC=off"));
    environment.push_back(nullptr);
    std::string tool = std::string(ZEB_BIN_DIR) + "/zeb-index";
    char* arguments[] = {tool.data(), const_cast<char*>("run"), const_cast<char*>("KILL.IDX"),
                         nullptr};
    if (posix_spawn(&pid_, tool.c_str(), &actions, nullptr, arguments, environment.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Station() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(from_);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Write(const std::string& lines) {
    for (size_t done = 0; done < lines.size();) {
      ssize_t n = write(to_, lines.data() + done, lines.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The next answer; nothing once the process has ended.
  std::optional<Answer> Read() {
    size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos) {
      char bytes[4096];
      ssize_t n = read(from_, bytes, sizeof(bytes));
      if (n <= 0) return std::nullopt;
      buffered_.append(bytes, static_cast<size_t>(n));
    }
    std::istringstream line(buffered_.substr(0, end));
    buffered_.erase(0, end + 1);
    Answer answer;
    line >> answer.status >> answer.record;
    line.ignore(1);
    std::getline(line, answer.key);
    return answer;
  }

  std::optional<Answer> Ask(const std::string& command) {
    Write(command + "\n");
    return Read();
  }

  // Stops the process with SIGKILL, by its process id.
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(to_);
    to_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffered_;
};

struct Keys {
  std::string name;  // key 1, unique
  std::string code;  // key 2, shared
};

// What one process was told it holds, and the commands that make the records.
class Holdings {
 public:
  Holdings(const std::string& prefix, unsigned seed) : prefix_(prefix), random_(seed) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  Keys NewKeys() {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%06d", prefix_.c_str(), ++serial_);
    return {name, "C" + std::to_string(Pick(10, 40))};
  }
  // One of the records held (there is one), and not one of `but`.
  std::optional<uint32_t> SomeRecord(const std::set<uint32_t>& but = {}) {
    std::vector<uint32_t> candidates;
    for (const auto& [record, keys] : records) {
      if (!but.count(record)) candidates.push_back(record);
    }
    if (candidates.empty()) return std::nullopt;
    return candidates[static_cast<size_t>(Pick(0, static_cast<int>(candidates.size()) - 1))];
  }
  static std::string Insert(const Keys& keys) { return "I\\1\\" + keys.name + "\\" + keys.code; }
  static std::string Delete(uint32_t record, const Keys& keys) {
    return "D\\" + std::to_string(record) + "\\Y\\1\\" + keys.name + "\\" + keys.code;
  }

  std::map<uint32_t, Keys> records;

 private:
  std::string prefix_;
  std::mt19937 random_;
  int serial_ = 0;
};

struct Failures {
  std::mutex mutex;
  std::vector<std::string> list;
  void Add(const std::string& failure) {
    std::lock_guard<std::mutex> hold(mutex);
    list.push_back(failure);
  }
  bool any() {
    std::lock_guard<std::mutex> hold(mutex);
    return !list.empty();
  }
};

using Deadline = std::chrono::steady_clock::time_point;

// A station that is never killed: inserts, deletes and searches its own records,
// checking every answer.
// The surviving stations' processes, held still while a killed station's journal is
// looked at: on a busy machine one of them would otherwise often settle it first, and
// the run could not tell whether its kills ever caught a command with its journal out.
// While they are held none leaves the list, so that none that ends meanwhile is left
// stopped.
class SurvivorProcesses {
 public:
  void Add(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    pids_.push_back(pid);
  }
  void Remove(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
  }
  // SIGSTOP to each, by its process id, until Release sends SIGCONT.
  void Hold() {
    mutex_.lock();
    for (pid_t pid : pids_) kill(pid, SIGSTOP);
  }
  void Release() {
    for (pid_t pid : pids_) kill(pid, SIGCONT);
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

void Survive(int number, Deadline until, Holdings* mine, Failures* failures,
             SurvivorProcesses* processes) {
  Station station;
  std::string who = "station " + std::to_string(number) + ": ";
  if (!station.started()) return failures->Add(who + "cannot start zeb-index");
  processes->Add(station.pid());
  struct Unlisted {
    SurvivorProcesses* processes;
    pid_t pid;
    ~Unlisted() { processes->Remove(pid); }
  } unlisted{processes, station.pid()};
  while (std::chrono::steady_clock::now() < until && !failures->any()) {
    int choice = mine->Pick(0, 99);
    std::optional<uint32_t> some = mine->SomeRecord();
    if (choice < 45 || !some) {
      Keys keys = mine->NewKeys();
      std::optional<Answer> answer = station.Ask(Holdings::Insert(keys));
      if (!answer || answer->status != kit::kOk || mine->records.count(answer->record)) {
        return failures->Add(who + "insert " + keys.name + " answered " +
                             (answer ? std::to_string(answer->status) : "nothing"));
      }
      mine->records[answer->record] = keys;
    } else if (choice < 70) {
      std::optional<Answer> answer = station.Ask(Holdings::Delete(*some, mine->records[*some]));
      if (!answer || answer->status != kit::kOk) {
        return failures->Add(who + "delete of record " + std::to_string(*some) + " failed");
      }
      mine->records.erase(*some);
    } else {
      const Keys& keys = mine->records[*some];
      std::optional<Answer> answer = station.Ask("G\\1\\1\\" + keys.name);
      if (!answer || answer->status != kit::kOk || answer->record != (*some & 0xFFFF) ||
          answer->key != keys.name) {
        return failures->Add(who + "search for " + keys.name + " failed");
      }
    }
  }
}

// The command a killed station may have been in the middle of.
struct Unsettled {
  bool insert = false;
  uint32_t record = 0;
  Keys keys;
};

// Whether the command happened, from a search for its unique key.
void Settle(Station& station, const Unsettled& command, Holdings* mine, Failures* failures) {
  std::optional<Answer> answer = station.Ask("G\\1\\1\\" + command.keys.name);
  if (!answer) return failures->Add("the killed station's successor gives no answer");
  bool found = answer->status == kit::kOk && answer->key == command.keys.name;
  if (command.insert && found) mine->records[answer->record] = command.keys;
  if (!command.insert && !found) mine->records.erase(command.record);
}

TEST(KilledStations, OthersCarryOnAndTheIndexHoldsWhatEachWasTold) {
  testing_support::TempStore store;
  ASSERT_TRUE(kit::CreateIndex("C:KILL.IDX", 60, 2, 'A').ok());
  signal(SIGPIPE, SIG_IGN);  // the killed station's pipe
  Deadline until = std::chrono::steady_clock::now() + kRunTime;
  Failures failures;
  std::vector<Holdings> holdings;
  for (int n = 0; n < kSurvivors; ++n) holdings.emplace_back("S" + std::to_string(n), 17u * n + 1);
  std::vector<std::thread> survivors;
  SurvivorProcesses processes;
  for (int n = 0; n < kSurvivors; ++n) {
    survivors.emplace_back(Survive, n + 1, until, &holdings[static_cast<size_t>(n)], &failures,
                           &processes);
  }

  Holdings victim("V", 99);
  std::optional<Unsettled> unsettled;
  int kills = 0;
  int journals_left = 0;
  // A slow machine (a sanitizer build beside other work) can let every kill of the run
  // fall between commands; the kills go on a while longer until one catches a journal.
  auto more_kills = [&] {
    if (std::chrono::steady_clock::now() < until) return true;
    return journals_left == 0 && kills < kExtraKillsForAJournal;
  };
  while (more_kills() && !failures.any()) {
    Station station;
    ASSERT_TRUE(station.started());
    if (unsettled) Settle(station, *unsettled, &victim, &failures);
    std::vector<Unsettled> batch;
    std::set<uint32_t> deleting;
    std::string lines;
    for (int i = 0; i < 40; ++i) {
      std::optional<uint32_t> some = victim.SomeRecord(deleting);
      if (victim.Pick(0, 9) < 6 || !some) {
        batch.push_back({true, 0, victim.NewKeys()});
        lines += Holdings::Insert(batch.back().keys) + "\n";
      } else {
        deleting.insert(*some);
        batch.push_back({false, *some, victim.records[*some]});
        lines += Holdings::Delete(*some, batch.back().keys) + "\n";
      }
    }
    station.Write(lines);
    std::this_thread::sleep_for(std::chrono::microseconds(victim.Pick(200, 5000)));
    processes.Hold();
    station.Kill();
    ++kills;
    if (testing_support::LiveJournalAt("KILL.JNL")) ++journals_left;
    processes.Release();
    size_t answered = 0;
    for (std::optional<Answer> answer; answered < batch.size() && (answer = station.Read());
         ++answered) {
      const Unsettled& command = batch[answered];
      if (answer->status != kit::kOk) {
        failures.Add("the killed station's command " + std::to_string(answered) + " answered " +
                     std::to_string(answer->status));
      } else if (command.insert) {
        victim.records[answer->record] = command.keys;
      } else {
        victim.records.erase(command.record);
      }
    }
    unsettled.reset();
    if (answered < batch.size()) unsettled = batch[answered];
  }
  if (unsettled) {
    Station station;
    Settle(station, *unsettled, &victim, &failures);
  }
  for (std::thread& survivor : survivors) survivor.join();
  signal(SIGPIPE, SIG_DFL);
  for (const std::string& failure : failures.list) ADD_FAILURE() << failure;
  ASSERT_TRUE(failures.list.empty());
  EXPECT_GT(kills, 10);
  // Many kills come while a command holds the lock with its journal out.
  EXPECT_GT(journals_left, 0) << kills << " kills";

  kit::CheckReport report;

  kit::CheckIndex("C:KILL.IDX", &report);
  ASSERT_TRUE(report.ok()) << report.faults.front();
  std::set<std::tuple<int, std::string, uint32_t>> expected;
  holdings.push_back(std::move(victim));
  for (const Holdings& held : holdings) {
    for (const auto& [record, keys] : held.records) {
      EXPECT_TRUE(expected.insert({1, keys.name, record}).second) << "record " << record;
      expected.insert({2, keys.code, record});
    }
  }
  std::vector<kit::DumpEntry> entries;
  platform::Status listing = kit::DumpIndex("C:KILL.IDX", &entries);
  ASSERT_TRUE(listing.ok()) << listing.message();
  std::set<std::tuple<int, std::string, uint32_t>> stored;
  for (const auto& entry : entries) stored.insert({entry.key_number, entry.key, entry.record});
  EXPECT_EQ(stored.size(), entries.size());
  EXPECT_EQ(stored, expected);
}

}  // namespace

// Many stations on one index: each station a process of its own, running the kit in
// network mode 2 on an index of 31,766 records with 20-byte keys, as the stations of
// a store do. Prints:
//   (a) random G lookups of all processes together at 2, 4 and 8 processes over one
//       process alone (goal: at least 3.0 at 8);
//   (b) the same with one command in ten a change (an insert or a delete of a record
//       of the station's own), at 8 processes over one (goal: at least 1.0);
// each with the kit's flushes off (ZEB_SYNC=off: the lock is what is measured) and
// the process counts taking turns round by round; and, with flushes on,
//   (c) one station's G lookups while 15 others insert without pause: the median and
//       the longest lookup (goals: at most 10 ms and at most 100 ms);
//   (d) one station's inserts while 15 others search without pause: the median over
//       the same station's inserts alone (an insert waits for the disk several times;
//       goal: at most 1.5) and the longest insert (goal: at most 100 ms).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/rounds.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/support/kit_status.h"

namespace {

namespace kit = data::indexkit;
using Clock = std::chrono::steady_clock;
using testing_support::KitStatus;

constexpr int kRecords = 31766;
constexpr int kKeyLength = 20;
constexpr int kRounds = 5;
constexpr auto kPhase = std::chrono::milliseconds(700);
constexpr auto kLatencyRun = std::chrono::seconds(4);
const char* const kIndex = "C:STATIONS.IDX";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_stations: %s\n", what.c_str());
  std::exit(1);
}

std::string Key(int i) {
  char key[kKeyLength + 1];
  std::snprintf(key, sizeof(key), "K%09d", i);
  return key;
}

void Build() {
  if (!kit::CreateIndex(kIndex, kKeyLength, 1, 'A').ok()) Fail("cannot create the index");
  kit::ResetKit();
  setenv("ZEB_SYNC", "off", 1);
  if (KitStatus(std::string("O\\") + kIndex + "\\1") != kit::kOk) Fail("cannot open the index");
  // Every third key, so that the stations' own keys fall between them.
  for (int i = 0; i < kRecords; ++i) {
    if (KitStatus("I\\1\\" + Key(3 * i)) != kit::kOk) Fail("cannot fill the index");
  }
  kit::ResetKit();
}

enum class Work { kLookups, kMix, kInserts };

// What a station does until it is told to stop: counts its commands, or times each
// one (timed). A station's own records are numbered by it alone.
struct Station {
  Work work;
  bool timed;
  int number;
};

// Runs in the child: waits for the start, works until the stop, then writes its
// count (and its times) to the pipe.
[[noreturn]] void RunStation(const Station& station, Clock::time_point start,
                             Clock::time_point stop, int report) {
  kit::ResetKit();
  if (KitStatus("Y\\2") != kit::kOk || KitStatus(std::string("O\\") + kIndex + "\\1") != kit::kOk) {
    _exit(2);
  }
  std::mt19937 random(static_cast<unsigned>(station.number) * 7919u + 1);
  std::uniform_int_distribution<int> any(0, kRecords - 1);
  std::vector<double> times;
  std::vector<std::string> mine;  // keys of this station's records, with their numbers
  std::vector<int> numbers;
  int serial = 0;
  long long count = 0;
  std::this_thread::sleep_until(start);
  for (Clock::time_point began = Clock::now(); began < stop; began = Clock::now()) {
    bool change = station.work == Work::kInserts || (station.work == Work::kMix && count % 10 == 9);
    if (!change) {
      if (KitStatus("G\\1\\1\\" + Key(3 * any(random))) != kit::kOk) _exit(4);
    } else if (station.work == Work::kMix && serial % 2 == 1) {
      int16_t status = 0;
      int16_t record = 0;
      uint16_t offset = 0;
      kit::RunCommand("D\\" + std::to_string(numbers.back()) + "\\Y\\1\\" + mine.back(), status,
                      record, offset);
      if (status != kit::kOk) _exit(5);
      mine.pop_back();
      numbers.pop_back();
      ++serial;
    } else {
      // Keys 3i+1 of the station's own stretch: between the stored ones.
      std::string key = Key(3 * ((station.number * 977 + serial * 13) % kRecords) + 1) + "S" +
                        std::to_string(station.number) + "-" + std::to_string(serial);
      key.resize(std::min<size_t>(key.size(), kKeyLength));
      int16_t status = 0;
      int16_t record = 0;
      uint16_t offset = 0;
      kit::RunCommand("I\\1\\" + key, status, record, offset);
      if (status != kit::kOk) _exit(6);
      mine.push_back(key);
      numbers.push_back(static_cast<uint16_t>(record));
      ++serial;
    }
    if (station.timed) {
      times.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    }
    ++count;
  }
  // Its own records go again, so that every phase starts from the same index.
  for (size_t i = mine.size(); i-- > 0;) {
    if (KitStatus("D\\" + std::to_string(numbers[i]) + "\\Y\\1\\" + mine[i]) != kit::kOk) _exit(7);
  }
  size_t n = times.size();
  if (write(report, &count, sizeof(count)) != sizeof(count) ||
      write(report, &n, sizeof(n)) != sizeof(n) ||
      (n > 0 && write(report, times.data(), n * sizeof(double)) !=
                    static_cast<ssize_t>(n * sizeof(double)))) {
    _exit(8);
  }
  _exit(0);
}

struct Outcome {
  double seconds = 0;
  long long commands = 0;     // of every station
  std::vector<double> timed;  // each command's seconds of the timed stations
};

bool ReadAll(int fd, void* to, size_t length) {
  for (size_t done = 0; done < length;) {
    ssize_t n = read(fd, static_cast<char*>(to) + done, length - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Starts the stations together (after time to open the index), lets them work for
// the time, and gathers what they did.
Outcome RunStations(const std::vector<Station>& stations, Clock::duration time, const char* sync) {
  setenv("ZEB_SYNC", sync, 1);
  std::vector<pid_t> children;
  std::vector<int> reports;
  Clock::time_point start = Clock::now() + std::chrono::milliseconds(300);
  Clock::time_point stop = start + time;
  for (const Station& station : stations) {
    int report[2];
    if (pipe(report) != 0) Fail("no pipe");
    pid_t child = fork();
    if (child < 0) Fail("cannot fork");
    if (child == 0) {
      close(report[0]);
      RunStation(station, start, stop, report[1]);
    }
    close(report[1]);
    children.push_back(child);
    reports.push_back(report[0]);
  }
  Outcome outcome;
  outcome.seconds = std::chrono::duration<double>(time).count();
  for (size_t i = 0; i < children.size(); ++i) {
    long long count = 0;
    size_t n = 0;
    if (!ReadAll(reports[i], &count, sizeof(count)) || !ReadAll(reports[i], &n, sizeof(n))) {
      Fail("a station stopped");
    }
    std::vector<double> times(n);
    if (n > 0 && !ReadAll(reports[i], times.data(), n * sizeof(double))) Fail("a station stopped");
    outcome.commands += count;
    outcome.timed.insert(outcome.timed.end(), times.begin(), times.end());
    close(reports[i]);
    int status = 0;
    waitpid(children[i], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fail("station " + std::to_string(i) + " failed (" + std::to_string(WEXITSTATUS(status)) +
           ")");
    }
  }
  return outcome;
}

// Commands per second of all stations together, each doing the work.
double Rate(int processes, Work work) {
  std::vector<Station> stations;
  for (int i = 0; i < processes; ++i) stations.push_back({work, false, i + 1});
  Outcome outcome = RunStations(stations, kPhase, "off");
  return static_cast<double>(outcome.commands) / outcome.seconds;
}

void Throughput() {
  const int counts[] = {2, 4, 8};
  std::vector<std::vector<double>> lookups(3);
  std::vector<double> mix;
  for (int round = 0; round < kRounds; ++round) {
    double one = Rate(1, Work::kLookups);
    for (int i = 0; i < 3; ++i)
      lookups[static_cast<size_t>(i)].push_back(Rate(counts[i], Work::kLookups) / one);
    double mix_one = Rate(1, Work::kMix);
    mix.push_back(Rate(8, Work::kMix) / mix_one);
    std::printf("  round %d: one process %.0f lookups/s, mix %.0f commands/s\n", round + 1, one,
                mix_one);
  }
  for (int i = 0; i < 3; ++i) {
    bench::PrintRatios("G lookups at " + std::to_string(counts[i]) + " processes / at 1",
                       lookups[static_cast<size_t>(i)],
                       counts[i] == 8 ? bench::Goal::AtLeast(3) : bench::Goal::None());
  }
  bench::PrintRatios("one change in ten at 8 processes / at 1", mix, bench::Goal::AtLeast(1));
}

// The commands of one timed station among `others` stations, flushes on.
bench::Spread Timed(const char* label, Work timed_work, int others, Work their_work) {
  std::vector<Station> stations = {{timed_work, true, 1}};
  for (int i = 0; i < others; ++i) stations.push_back({their_work, false, i + 2});
  Outcome outcome = RunStations(stations, kLatencyRun, "on");
  if (outcome.timed.empty()) Fail("no command was timed");
  std::printf("  %s: %zu commands timed, %lld by all\n", label, outcome.timed.size(),
              outcome.commands);
  return bench::SpreadOf(outcome.timed);
}

void Latency() {
  const char* lookup = "one station's G lookup while 15 insert";
  bench::Spread spread = Timed(lookup, Work::kLookups, 15, Work::kInserts);
  bench::PrintFigure(std::string(lookup) + ", median", spread.median * 1000, "ms",
                     bench::Goal::AtMost(10));
  bench::PrintFigure(std::string(lookup) + ", longest", spread.max * 1000, "ms",
                     bench::Goal::AtMost(100));
  // An insert waits for the disk several times, so its turn is measured against the
  // same insert with no one else at the index.
  bench::Spread alone = Timed("one station's insert alone", Work::kInserts, 0, Work::kLookups);
  const char* insert = "one station's insert while 15 search";
  spread = Timed(insert, Work::kInserts, 15, Work::kLookups);
  bench::PrintFigure("one station's insert alone, median", alone.median * 1000, "ms",
                     bench::Goal::None());
  bench::PrintFigure(std::string(insert) + ", median over alone", spread.median / alone.median, "",
                     bench::Goal::AtMost(1.5));
  bench::PrintFigure(std::string(insert) + ", longest", spread.max * 1000, "ms",
                     bench::Goal::AtMost(100));
}

}  // namespace

// `bench_stations --latency` or `--throughput` runs only that half.
int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  std::string directory = std::filesystem::temp_directory_path() / "bench_stations_XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) Fail("no scratch directory");
  std::filesystem::current_path(directory);
  Build();
  if (only != "--latency") Throughput();
  if (only != "--throughput") Latency();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}

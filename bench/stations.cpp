// Many stations on one index: each station a process of its own, running the kit in
// network mode 2 on an index of 31,766 records with 20-byte keys and its data file
// of 256-byte records, as the stations of a store do. A change is what a station
// does to a record: a record of its own added (the kit's I command gives the
// record's number, then the record is written under its record lock) or taken away
// again (its record lock taken, the D command, the record written empty, the lock
// let go), the two in turn, so that the index keeps its size. A lookup is a G of a
// stored key. Every command is timed; waits are printed in microseconds.
//
// The parts, each run alone with its option (several may be given; none runs all):
//   --scaling    flushes off (ZEB_SYNC=off), all cores: commands per second at 1, 8,
//                16 and 20 stations, changes only and one change in ten (the mix).
//                Goals: at 16 and at 20 stations at least 0.9 times the best of 1 and
//                8 stations, for both; the mix at 8 stations at least 1.0 times at 1.
//                And G lookups alone at 2, 4 and 8 stations over 1 (goal: at least
//                3.0 at 8).
//   --flushed    flushes on, all cores, changes only: the disk's one-flush floor
//                (one pwrite and fdatasync of a block in the store's directory,
//                repeated); the kit at 1 station (goal: at least 0.5 times the
//                floor) and at 20 (goals: at least 1.0 times the floor, and at least
//                SQLite's rate on the same work in the same rounds); SQLite and
//                PostgreSQL at 20 stations printed beside them.
//   --fairness   20 stations, changes only, flushes on and off, on 2 cores and on
//                all: the longest single wait (goal: at most 50 ms) and the changes
//                of the station with the fewest over the median station's (goal: at
//                least 0.5).
//   --references 20 stations, flushes off, changes only and the mix: the kit against
//                SQLite and PostgreSQL, for scale.
//   --latency    flushes on: one station's lookups while 15 others change without
//                pause (goals: median at most 10 ms, longest at most 100 ms), and
//                one station's changes while 15 others search (goals: median at most
//                1.5 times its changes alone, longest at most 100 ms).
//   --phase WORK N  one phase alone, flushes off, all cores, for a profiler or strace:
//                WORK is changes, mix or lookups, N the stations (1 to 20).
// `--rounds N` sets the rounds (3); the kinds of phase take turns round by round, and
// each figure is the median of its rounds.
//
// The references do the same work, each station a process with its own connection:
// one table keyed like the index on (key, record) with the record's bytes beside
// its key, a change one INSERT or one DELETE of a row (its own transaction), a
// lookup the first key at or after the stored one.
//   SQLite as an expert sets it up for processes sharing a database (write-ahead
//   log, the file mapped, a page cache, WITHOUT ROWID, a busy timeout); flushes on
//   is synchronous=FULL (in WAL mode every commit waits for the log to reach the
//   disk, as every change the kit confirms with ZEB_SYNC=on is on the disk), off is
//   synchronous=OFF (a killed process loses nothing, a power loss may damage the
//   file: what ZEB_SYNC=off promises).
//   PostgreSQL, Debian's server, started here on a unix socket of its own in a
//   temporary directory (no network address), run by the account "postgres" (or
//   "nobody") when this runs as root, stopped by its process id at the end;
//   synchronous_commit on or off as ZEB_SYNC. Where it cannot start (no server
//   binaries, built without libpq) it says "skipped:" and why.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/postgres_server.h"
#include "bench/rounds.h"
#include "bench/sqlite_database.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "platform/files/files.h"
#include "platform/locks/locks.h"
#include "services/network.h"
#include "tests/support/kit_status.h"

namespace {

namespace kit = data::indexkit;
using Clock = std::chrono::steady_clock;
using testing_support::KitStatus;

constexpr int kRecords = 31766;
constexpr int kKeyLength = 20;
constexpr int kRecordLength = 256;
constexpr int kMostStations = 20;
const char* const kIndex = "C:STATIONS.IDX";
const char* const kDataFile = "C:STATIONS.DAT";
const char* const kDatabase = "stations.db";

// How long the stations of one phase work: long enough for some thousands of
// changes that wait for the disk, and for every station to get its turns many times.
constexpr auto kQuickPhase = std::chrono::milliseconds(600);
constexpr auto kFlushedPhase = std::chrono::seconds(2);
constexpr auto kFairnessPhase = std::chrono::seconds(2);
constexpr auto kLatencyPhase = std::chrono::seconds(3);

pid_t g_benchmark = 0;  // this process, not a station
std::string g_scratch;  // the store's directory, removed at the end
void StopServer();

void RemoveScratch() {
  if (g_scratch.empty()) return;
  std::filesystem::current_path("/");
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
  g_scratch.clear();
}

// Ends the benchmark, or a station (whose benchmark then says it stopped).
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_stations: %s\n", what.c_str());
  if (getpid() != g_benchmark) _exit(3);
  StopServer();
  RemoveScratch();
  std::exit(1);
}

std::string Key(int i) {
  char key[kKeyLength + 1];
  std::snprintf(key, sizeof(key), "K%09d", i);
  return key;
}

// The bytes of a record: its key, then blanks.
std::string RecordBytes(const std::string& key) {
  std::string bytes = key;
  bytes.resize(kRecordLength, ' ');
  return bytes;
}

// --- What is measured --------------------------------------------------------------

enum class Side { kKit, kSqlite, kPostgres };
enum class Work { kLookups, kMix, kChanges };

const char* NameOf(Side side) {
  switch (side) {
    case Side::kKit:
      return "the kit";
    case Side::kSqlite:
      return "SQLite";
    case Side::kPostgres:
      break;
  }
  return "PostgreSQL";
}

const char* NameOf(Work work) {
  switch (work) {
    case Work::kLookups:
      return "lookups";
    case Work::kMix:
      return "the mix";
    case Work::kChanges:
      break;
  }
  return "changes only";
}

// One station's way into what is measured.
class Connection {
 public:
  virtual ~Connection() = default;
  // The first entry at or after the stored-th key.
  virtual void Lookup(int stored) = 0;
  // Adds a record of the station's own with its key; returns its number.
  virtual int Add(const std::string& key) = 0;
  // Takes it away again.
  virtual void Remove(const std::string& key, int record) = 0;
};

// The kit and the data file, as a station's program uses them.
class KitConnection : public Connection {
 public:
  KitConnection() {
    kit::ResetKit();
    if (KitStatus("Y\\2") != kit::kOk ||
        KitStatus(std::string("O\\") + kIndex + "\\1") != kit::kOk) {
      Fail("a station cannot open the index");
    }
    if (!data_.Open(kDataFile, kRecordLength).ok()) Fail("a station cannot open the data file");
  }

  void Lookup(int stored) override {
    if (KitStatus("G\\1\\1\\" + Key(3 * stored)) != kit::kOk) Fail("a G failed");
  }

  int Add(const std::string& key) override {
    int16_t status = 0;
    int16_t record = 0;
    uint16_t offset = 0;
    kit::RunCommand("I\\1\\" + key, status, record, offset);
    if (status != kit::kOk) Fail("an I gave status " + std::to_string(status));
    // The number is the kit's to give; its record is written under its lock, so that
    // a station that took the same number away a moment ago has written it empty first.
    int number = static_cast<uint16_t>(record);
    platform::LockName lock = LockRecord(number);
    Write(number, RecordBytes(key));
    locks_.Unlock(lock);
    return number;
  }

  void Remove(const std::string& key, int record) override {
    platform::LockName lock = LockRecord(record);
    if (KitStatus("D\\" + std::to_string(record) + "\\Y\\1\\" + key) != kit::kOk) {
      Fail("a D failed");
    }
    Write(record, "");
    locks_.Unlock(lock);
  }

 private:
  platform::LockName LockRecord(int record) {
    platform::LockName lock = services::RecordLock(kDataFile, record);
    bool granted = false;
    if (!locks_.Lock({lock}, true, &granted).ok() || !granted) Fail("a record lock failed");
    return lock;
  }

  void Write(int record, const std::string& bytes) {
    if (!data_.Write(record, bytes).ok()) Fail("a record write failed");
  }

  platform::RandomFile data_;
  platform::LockSet locks_;
};

// The rows of the reference databases: one per entry, keyed like the index, the
// record's bytes beside the key. A station's own rows take record numbers past the
// stored ones, one per station, as the kit gives a freed number again.
int OwnRecord(int station) {
  return kRecords + station;
}

class SqliteConnection : public Connection {
 public:
  SqliteConnection(bool flush, int station)
      : db_(kDatabase, "bench_stations", Fail), station_(station) {
    db_.ExpertSetUp();
    db_.Exec(flush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    lookup_ = db_.Prepare("SELECT record FROM entries WHERE key >= ?1 ORDER BY key LIMIT 1");
    add_ = db_.Prepare("INSERT INTO entries (key, record, data) VALUES (?1, ?2, ?3)");
    remove_ = db_.Prepare("DELETE FROM entries WHERE key = ?1 AND record = ?2");
  }
  ~SqliteConnection() override {
    for (sqlite3_stmt* statement : {lookup_, add_, remove_}) sqlite3_finalize(statement);
  }

  void Lookup(int stored) override {
    std::string key = Key(3 * stored);
    sqlite3_bind_text(lookup_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    Step(lookup_, SQLITE_ROW);
  }

  int Add(const std::string& key) override {
    std::string bytes = RecordBytes(key);
    sqlite3_bind_text(add_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(add_, 2, OwnRecord(station_));
    sqlite3_bind_blob(add_, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    Step(add_, SQLITE_DONE);
    return OwnRecord(station_);
  }

  void Remove(const std::string& key, int record) override {
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(remove_, 2, record);
    Step(remove_, SQLITE_DONE);
  }

 private:
  static void Step(sqlite3_stmt* statement, int expected) {
    int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != expected) Fail(std::string("SQLite: ") + sqlite3_errstr(result));
  }

  bench::SqliteDatabase db_;
  int station_;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* add_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

// --- PostgreSQL ----------------------------------------------------------------------

bench::PostgresServer g_server;

void StopServer() {
  g_server.Stop();
}

#ifdef ZEB_BENCH_LIBPQ
class PostgresConnection : public Connection {
 public:
  PostgresConnection(const std::string& address, bool flush, int station)
      : session_(address, Fail), station_(station) {
    session_.Command(flush ? "SET synchronous_commit = on" : "SET synchronous_commit = off");
    session_.Prepare("lookup", "SELECT record FROM entries WHERE key >= $1 ORDER BY key LIMIT 1",
                     1);
    session_.Prepare("add", "INSERT INTO entries (key, record, data) VALUES ($1, $2, $3)", 3);
    session_.Prepare("remove", "DELETE FROM entries WHERE key = $1 AND record = $2", 2);
  }

  void Lookup(int stored) override { session_.Run("lookup", {Key(3 * stored)}, PGRES_TUPLES_OK); }

  int Add(const std::string& key) override {
    int record = OwnRecord(station_);
    session_.Run("add", {key, std::to_string(record), RecordBytes(key)}, PGRES_COMMAND_OK);
    return record;
  }

  void Remove(const std::string& key, int record) override {
    session_.Run("remove", {key, std::to_string(record)}, PGRES_COMMAND_OK);
  }

 private:
  bench::PostgresSession session_;
  int station_;
};
#endif

// --- The stations ----------------------------------------------------------------------

// One phase: how many stations do what, on what, and how.
struct Phase {
  Side side;
  Work work;
  int stations;
  bool flush;
  bool two_cores;
  Clock::duration time;
};

std::string Describe(const Phase& phase) {
  return std::string(NameOf(phase.side)) + ", " + std::to_string(phase.stations) +
         (phase.stations == 1 ? " station, " : " stations, ") + NameOf(phase.work) +
         (phase.flush ? ", flushes on" : ", flushes off") +
         (phase.two_cores ? ", 2 cores" : ", all cores");
}

// Keeps a station on the first two cores this process may use.
void KeepToTwoCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) Fail("cannot read the cores");
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  if (sched_setaffinity(0, sizeof two, &two) != 0) Fail("cannot keep a station to 2 cores");
}

std::unique_ptr<Connection> Connect(const Phase& phase, int station) {
  switch (phase.side) {
    case Side::kKit:
      return std::make_unique<KitConnection>();
    case Side::kSqlite:
      return std::make_unique<SqliteConnection>(phase.flush, station);
    case Side::kPostgres:
      break;
  }
#ifdef ZEB_BENCH_LIBPQ
  return std::make_unique<PostgresConnection>(g_server.Address(), phase.flush, station);
#else
  (void)station;
  Fail("built without libpq");
#endif
}

// Runs in the child: connects, waits for the start, works until the stop, takes its
// own records away again (so that every phase starts from the same index), then
// writes its counts and its times to the pipe.
[[noreturn]] void RunStation(const Phase& phase, int station, Clock::time_point start,
                             Clock::time_point stop, int report) {
  if (phase.two_cores) KeepToTwoCores();
  std::unique_ptr<Connection> connection = Connect(phase, station);
  std::mt19937 random(static_cast<unsigned>(station) * 7919u + 1);
  std::uniform_int_distribution<int> any(0, kRecords - 1);
  std::vector<float> micros;
  micros.reserve(1 << 16);
  std::string own_key;
  int own_record = 0;
  int serial = 0;
  long long commands = 0;
  long long changes = 0;
  std::this_thread::sleep_until(start);
  for (Clock::time_point began = Clock::now(); began < stop; began = Clock::now()) {
    bool change = phase.work == Work::kChanges || (phase.work == Work::kMix && commands % 10 == 9);
    if (!change) {
      connection->Lookup(any(random));
    } else if (own_record != 0) {
      connection->Remove(own_key, own_record);
      own_record = 0;
      ++changes;
    } else {
      // Keys 3i+1 of the station's own stretch: between the stored ones.
      own_key = Key(3 * ((station * 977 + serial * 13) % kRecords) + 1) + "S" +
                std::to_string(station) + "-" + std::to_string(serial);
      own_key.resize(std::min<size_t>(own_key.size(), kKeyLength));
      own_record = connection->Add(own_key);
      ++serial;
      ++changes;
    }
    micros.push_back(std::chrono::duration<float, std::micro>(Clock::now() - began).count());
    ++commands;
  }
  if (own_record != 0) connection->Remove(own_key, own_record);
  connection.reset();
  size_t n = micros.size();
  if (write(report, &commands, sizeof commands) != sizeof commands ||
      write(report, &changes, sizeof changes) != sizeof changes ||
      write(report, &n, sizeof n) != sizeof n ||
      write(report, micros.data(), n * sizeof(float)) != static_cast<ssize_t>(n * sizeof(float))) {
    _exit(8);
  }
  _exit(0);
}

// What the stations of one phase did.
struct Outcome {
  double seconds = 0;
  long long commands = 0;
  std::vector<long long> changes;   // per station
  std::vector<float> micros;        // every command of every station
  std::vector<float> first_micros;  // the first station's alone
};

bool ReadAll(int fd, void* to, size_t length) {
  for (size_t done = 0; done < length;) {
    ssize_t n = read(fd, static_cast<char*>(to) + done, length - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Starts the stations together (after time to connect), lets them work for the
// phase's time, and gathers what they did. A second kind of work, where given, is
// that of every station but the first.
Outcome RunPhase(const Phase& phase, const Phase* others = nullptr) {
  setenv("ZEB_SYNC", phase.flush ? "on" : "off", 1);
  std::vector<pid_t> children;
  std::vector<int> reports;
  Clock::time_point start = Clock::now() + std::chrono::milliseconds(300);
  Clock::time_point stop = start + phase.time;
  std::fflush(stdout);  // or a station would print it again
  for (int station = 1; station <= phase.stations; ++station) {
    int report[2];
    if (pipe(report) != 0) Fail("no pipe");
    pid_t child = fork();
    if (child < 0) Fail("cannot fork");
    if (child == 0) {
      close(report[0]);
      RunStation(station > 1 && others != nullptr ? *others : phase, station, start, stop,
                 report[1]);
    }
    close(report[1]);
    children.push_back(child);
    reports.push_back(report[0]);
  }
  Outcome outcome;
  outcome.seconds = std::chrono::duration<double>(phase.time).count();
  bool stopped = false;
  for (size_t i = 0; i < children.size(); ++i) {
    long long commands = 0;
    long long changes = 0;
    size_t n = 0;
    std::vector<float> micros;
    bool read = ReadAll(reports[i], &commands, sizeof commands) &&
                ReadAll(reports[i], &changes, sizeof changes) && ReadAll(reports[i], &n, sizeof n);
    if (read) {
      micros.resize(n);
      read = ReadAll(reports[i], micros.data(), n * sizeof(float));
    }
    close(reports[i]);
    int status = 0;
    waitpid(children[i], &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      stopped = true;
      continue;
    }
    outcome.commands += commands;
    outcome.changes.push_back(changes);
    if (i == 0) outcome.first_micros = micros;
    outcome.micros.insert(outcome.micros.end(), micros.begin(), micros.end());
  }
  if (stopped) Fail("a station stopped: " + Describe(phase));
  return outcome;
}

double Rate(const Outcome& outcome) {
  return static_cast<double>(outcome.commands) / outcome.seconds;
}

double Percentile(std::vector<float> micros, double share) {
  if (micros.empty()) return 0;
  size_t at = std::min(micros.size() - 1, static_cast<size_t>(share * micros.size()));
  std::nth_element(micros.begin(), micros.begin() + static_cast<long>(at), micros.end());
  return micros[at];
}

double Longest(const std::vector<float>& micros) {
  return micros.empty() ? 0 : *std::max_element(micros.begin(), micros.end());
}

// The changes of the station with the fewest over the median station's.
double FewestOverMedian(const Outcome& outcome) {
  std::vector<double> changes(outcome.changes.begin(), outcome.changes.end());
  bench::Spread spread = bench::SpreadOf(changes);
  return spread.median > 0 ? spread.min / spread.median : 0;
}

// One line per phase: its rate and its waits.
void PrintPhase(const Phase& phase, const std::vector<Outcome>& rounds) {
  std::vector<double> rates, medians, tails, longest;
  for (const Outcome& outcome : rounds) {
    rates.push_back(Rate(outcome));
    medians.push_back(Percentile(outcome.micros, 0.5));
    tails.push_back(Percentile(outcome.micros, 0.99));
    longest.push_back(Longest(outcome.micros));
  }
  std::printf(
      "  %s: %.0f commands/s; wait median %.0f µs, 99th percentile %.0f µs, longest %.0f µs\n",
      Describe(phase).c_str(), bench::SpreadOf(rates).median, bench::SpreadOf(medians).median,
      bench::SpreadOf(tails).median, bench::SpreadOf(longest).median);
  std::fflush(stdout);
}

// Runs the phases in turn, rounds times; the outcomes per phase.
std::vector<std::vector<Outcome>> RunInTurns(const std::vector<Phase>& phases, int rounds) {
  std::vector<std::vector<Outcome>> outcomes(phases.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < phases.size(); ++i) outcomes[i].push_back(RunPhase(phases[i]));
  }
  return outcomes;
}

// Per round, the first outcome's rate over the second's.
std::vector<double> RateRatios(const std::vector<Outcome>& top,
                               const std::vector<Outcome>& bottom) {
  std::vector<double> ratios;
  for (size_t i = 0; i < top.size(); ++i) ratios.push_back(Rate(top[i]) / Rate(bottom[i]));
  return ratios;
}

// --- The parts -----------------------------------------------------------------------

Phase Kit(Work work, int stations, bool flush, Clock::duration time, bool two_cores = false) {
  return {Side::kKit, work, stations, flush, two_cores, time};
}

void Scaling(int rounds) {
  std::printf("scaling, flushes off (ZEB_SYNC=off), all cores, %d rounds:\n", rounds);
  std::vector<Phase> phases;
  for (Work work : {Work::kChanges, Work::kMix}) {
    for (int stations : {1, 8, 16, 20}) phases.push_back(Kit(work, stations, false, kQuickPhase));
  }
  for (int stations : {1, 2, 4, 8}) {
    phases.push_back(Kit(Work::kLookups, stations, false, kQuickPhase));
  }
  std::vector<std::vector<Outcome>> outcomes = RunInTurns(phases, rounds);
  for (size_t i = 0; i < phases.size(); ++i) PrintPhase(phases[i], outcomes[i]);
  auto rates = [&](Work work, int stations) {
    std::vector<double> per_round;
    for (size_t i = 0; i < phases.size(); ++i) {
      if (phases[i].work != work || phases[i].stations != stations) continue;
      for (const Outcome& outcome : outcomes[i]) per_round.push_back(Rate(outcome));
    }
    return per_round;
  };
  std::vector<double> mix_at_eight = rates(Work::kMix, 8);
  std::vector<double> mix_alone = rates(Work::kMix, 1);
  for (size_t round = 0; round < mix_at_eight.size(); ++round) {
    mix_at_eight[round] /= mix_alone[round];
  }
  bench::PrintRatios("the mix at 8 stations / at 1", mix_at_eight, bench::Goal::AtLeast(1));
  for (Work work : {Work::kChanges, Work::kMix}) {
    std::vector<double> one = rates(work, 1);
    std::vector<double> eight = rates(work, 8);
    for (int many : {16, 20}) {
      std::vector<double> ratios = rates(work, many);
      for (size_t round = 0; round < ratios.size(); ++round) {
        ratios[round] /= std::max(one[round], eight[round]);
      }
      bench::PrintRatios(std::string(NameOf(work)) + " at " + std::to_string(many) +
                             " stations / the best of 1 and 8",
                         ratios, bench::Goal::AtLeast(0.9));
    }
  }
  std::vector<double> one = rates(Work::kLookups, 1);
  for (int stations : {2, 4, 8}) {
    std::vector<double> ratios = rates(Work::kLookups, stations);
    for (size_t round = 0; round < ratios.size(); ++round) ratios[round] /= one[round];
    bench::PrintRatios("G lookups at " + std::to_string(stations) + " stations / at 1", ratios,
                       stations == 8 ? bench::Goal::AtLeast(3) : bench::Goal::None());
  }
}

// Flushed writes per second of one block, rewritten in place in a file of the
// store's directory: what one change that waits for the disk once cannot beat.
double FlushFloor() {
  const char* path = "flush-floor.tmp";
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot make the flush floor's file");
  std::string block(4096, 'F');
  auto write_once = [&] {
    if (pwrite(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) ||
        fdatasync(fd) != 0) {
      Fail("the flush floor's write failed");
    }
  };
  write_once();  // the block allocated
  int flushes = 0;
  double seconds = bench::Seconds([&] {
    for (auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;
         ++flushes) {
      write_once();
    }
  });
  close(fd);
  unlink(path);
  return flushes / seconds;
}

void Flushed(int rounds, bool with_postgres) {
  std::printf("changes with flushes on, all cores, %d rounds:\n", rounds);
  enum : size_t { kOne, kTwenty, kSqliteTwenty, kPostgresTwenty };
  std::vector<Phase> phases = {
      Kit(Work::kChanges, 1, true, kFlushedPhase),
      Kit(Work::kChanges, kMostStations, true, kFlushedPhase),
      {Side::kSqlite, Work::kChanges, kMostStations, true, false, kFlushedPhase}};
  if (with_postgres) {
    phases.push_back({Side::kPostgres, Work::kChanges, kMostStations, true, false, kFlushedPhase});
  }
  std::vector<double> floors;
  std::vector<std::vector<Outcome>> outcomes(phases.size());
  for (int round = 0; round < rounds; ++round) {
    floors.push_back(FlushFloor());
    for (size_t i = 0; i < phases.size(); ++i) outcomes[i].push_back(RunPhase(phases[i]));
  }
  bench::Spread floor = bench::SpreadOf(floors);
  std::printf(
      "  the disk's one-flush floor (pwrite and fdatasync of a block): %.0f flushes/s, %.0f µs "
      "each\n",
      floor.median, 1e6 / floor.median);
  for (size_t i = 0; i < phases.size(); ++i) PrintPhase(phases[i], outcomes[i]);
  auto over_floor = [&](const std::vector<Outcome>& kit) {
    std::vector<double> ratios;
    for (size_t round = 0; round < kit.size(); ++round) {
      ratios.push_back(Rate(kit[round]) / floors[round]);
    }
    return ratios;
  };
  bench::PrintRatios("the kit at 1 station / the floor", over_floor(outcomes[kOne]),
                     bench::Goal::AtLeast(0.5));
  bench::PrintRatios("the kit at 20 stations / the floor", over_floor(outcomes[kTwenty]),
                     bench::Goal::AtLeast(1.0));
  bench::PrintRatios("the kit at 20 stations / SQLite (WAL, synchronous=FULL)",
                     RateRatios(outcomes[kTwenty], outcomes[kSqliteTwenty]),
                     bench::Goal::AtLeast(1.0));
  if (with_postgres) {
    bench::PrintRatios("the kit at 20 stations / PostgreSQL (synchronous_commit=on)",
                       RateRatios(outcomes[kTwenty], outcomes[kPostgresTwenty]),
                       bench::Goal::None());
  }
}

void Fairness(int rounds) {
  std::printf("fairness: 20 stations, changes only, %d rounds:\n", rounds);
  std::vector<Phase> phases;
  for (bool flush : {true, false}) {
    for (bool two_cores : {true, false}) {
      phases.push_back(Kit(Work::kChanges, kMostStations, flush, kFairnessPhase, two_cores));
    }
  }
  std::vector<std::vector<Outcome>> outcomes = RunInTurns(phases, rounds);
  for (size_t i = 0; i < phases.size(); ++i) {
    PrintPhase(phases[i], outcomes[i]);
    std::vector<double> longest, fewest;
    for (const Outcome& outcome : outcomes[i]) {
      longest.push_back(Longest(outcome.micros) / 1000);
      fewest.push_back(FewestOverMedian(outcome));
    }
    std::string what = std::string(phases[i].flush ? "flushes on" : "flushes off") +
                       (phases[i].two_cores ? ", 2 cores" : ", all cores");
    bench::PrintSpread("    " + what + ": the longest single wait", longest, "ms",
                       bench::Goal::AtMost(50));
    bench::PrintRatios("    " + what + ": the fewest changes of a station / the median station's",
                       fewest, bench::Goal::AtLeast(0.5));
  }
}

void References(int rounds, bool with_postgres) {
  std::printf("the references, 20 stations, flushes off, all cores, %d rounds:\n", rounds);
  std::vector<Side> sides = {Side::kKit, Side::kSqlite};
  if (with_postgres) sides.push_back(Side::kPostgres);
  std::vector<Phase> phases;
  for (Work work : {Work::kChanges, Work::kMix}) {
    for (Side side : sides)
      phases.push_back({side, work, kMostStations, false, false, kQuickPhase});
  }
  std::vector<std::vector<Outcome>> outcomes = RunInTurns(phases, rounds);
  for (size_t i = 0; i < phases.size(); ++i) PrintPhase(phases[i], outcomes[i]);
  for (size_t i = 0; i < phases.size(); ++i) {
    if (phases[i].side == Side::kKit) continue;
    size_t kit = i - i % sides.size();  // the kit comes first of each work's sides
    bench::PrintRatios(
        std::string(NameOf(phases[i].work)) + ": the kit / " + NameOf(phases[i].side),
        RateRatios(outcomes[kit], outcomes[i]), bench::Goal::None());
  }
}

// One timed station among 15 others doing other work, flushes on.
void Latency(int rounds) {
  std::printf("one station among 15 others, flushes on, %d rounds:\n", rounds);
  Phase lookups = Kit(Work::kLookups, 16, true, kLatencyPhase);
  Phase changes = Kit(Work::kChanges, 16, true, kLatencyPhase);
  Phase alone = Kit(Work::kChanges, 1, true, kLatencyPhase);
  std::vector<double> lookup_median, lookup_longest, change_median, change_longest;
  for (int round = 0; round < rounds; ++round) {
    Outcome looking = RunPhase(lookups, &changes);
    lookup_median.push_back(Percentile(looking.first_micros, 0.5));
    lookup_longest.push_back(Longest(looking.first_micros) / 1000);
    double by_itself = Percentile(RunPhase(alone).first_micros, 0.5);
    Outcome changing = RunPhase(changes, &lookups);
    change_median.push_back(Percentile(changing.first_micros, 0.5) / by_itself);
    change_longest.push_back(Longest(changing.first_micros) / 1000);
  }
  const char* lookup = "  one station's G lookup while 15 change";
  bench::PrintSpread(std::string(lookup) + ", median", lookup_median, "µs",
                     bench::Goal::AtMost(10000));
  bench::PrintSpread(std::string(lookup) + ", longest", lookup_longest, "ms",
                     bench::Goal::AtMost(100));
  const char* change = "  one station's change while 15 search";
  bench::PrintRatios(std::string(change) + ", median over its changes alone", change_median,
                     bench::Goal::AtMost(1.5));
  bench::PrintSpread(std::string(change) + ", longest", change_longest, "ms",
                     bench::Goal::AtMost(100));
}

// --- The store and the databases -------------------------------------------------------

// The index with every third key, its data file with a record for each.
void BuildStore() {
  if (!kit::CreateIndex(kIndex, kKeyLength, 1, 'A').ok()) Fail("cannot create the index");
  kit::ResetKit();
  setenv("ZEB_SYNC", "off", 1);
  if (KitStatus(std::string("O\\") + kIndex + "\\1") != kit::kOk) Fail("cannot open the index");
  std::string records;
  for (int i = 0; i < kRecords; ++i) {
    if (KitStatus("I\\1\\" + Key(3 * i)) != kit::kOk) Fail("cannot fill the index");
    records += RecordBytes(Key(3 * i));
  }
  kit::ResetKit();
  platform::RandomFile data;
  if (!data.Open(kDataFile, kRecordLength).ok() || !data.WriteRun(1, records).ok()) {
    Fail("cannot write the data file");
  }
}

const char kEntriesTable[] =
    "CREATE TABLE entries (key TEXT NOT NULL, record INTEGER NOT NULL, data %s NOT NULL, "
    "PRIMARY KEY (key, record))%s";

void BuildSqlite() {
  bench::SqliteDatabase db(kDatabase, "bench_stations", Fail);
  db.ExpertSetUp();
  char create[256];
  std::snprintf(create, sizeof create, kEntriesTable, "BLOB", " WITHOUT ROWID");
  db.Exec(create);
  sqlite3_stmt* add = db.Prepare("INSERT INTO entries (key, record, data) VALUES (?1, ?2, ?3)");
  db.Exec("BEGIN");
  for (int i = 0; i < kRecords; ++i) {
    std::string key = Key(3 * i);
    std::string bytes = RecordBytes(key);
    sqlite3_bind_text(add, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(add, 2, i + 1);
    sqlite3_bind_blob(add, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(add) != SQLITE_DONE) Fail("cannot fill the SQLite table");
    sqlite3_reset(add);
  }
  db.Exec("COMMIT");
  sqlite3_finalize(add);
}

// Starts the server and fills its table; false, having said why, where it cannot.
bool StartPostgres() {
  std::string why;
  if (!g_server.Start(&why)) {
    std::printf("PostgreSQL: skipped: %s\n", why.c_str());
    g_server.Stop();
    return false;
  }
#ifdef ZEB_BENCH_LIBPQ
  bench::PostgresSession db(g_server.Address(), Fail);
  char create[256];
  std::snprintf(create, sizeof create, kEntriesTable, "bytea", "");
  db.Command(create);
  char fill[512];
  std::snprintf(fill, sizeof fill,
                "INSERT INTO entries SELECT k, i + 1, convert_to(rpad(k, %d), 'UTF8') FROM "
                "(SELECT i, 'K' || lpad((3 * i)::text, 9, '0') AS k FROM generate_series(0, %d) "
                "AS i) AS keys",
                kRecordLength, kRecords - 1);
  db.Command(fill);
  db.Command("VACUUM ANALYZE entries");
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  g_benchmark = getpid();
  std::set<std::string> parts;
  int rounds = 3;
  Work phase_work = Work::kChanges;
  int phase_stations = 0;
  const std::set<std::string> known = {"--scaling", "--flushed", "--fairness", "--references",
                                       "--latency"};
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) Fail("--rounds takes a number of rounds, at least 1");
    } else if (argument == "--phase" && i + 2 < argc) {
      std::string work = argv[++i];
      phase_stations = std::atoi(argv[++i]);
      if (work == "mix") {
        phase_work = Work::kMix;
      } else if (work == "lookups") {
        phase_work = Work::kLookups;
      } else if (work != "changes") {
        phase_stations = 0;
      }
      if (phase_stations < 1 || phase_stations > kMostStations) {
        Fail("--phase takes changes, mix or lookups and a number of stations, 1 to 20");
      }
    } else if (known.count(argument) != 0) {
      parts.insert(argument);
    } else {
      Fail(
          "usage: bench_stations [--scaling] [--flushed] [--fairness] [--references] "
          "[--latency] [--phase WORK N] [--rounds N]");
    }
  }
  if (parts.empty() && phase_stations == 0) parts = known;
  std::string directory = std::filesystem::temp_directory_path() / "bench_stations_XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) Fail("no scratch directory");
  g_scratch = directory;
  std::filesystem::current_path(directory);
  BuildStore();
  // The figures depend on what else the machine is doing: said first.
  std::ifstream load("/proc/loadavg");
  std::string one_minute;
  load >> one_minute;
  std::printf("%u cores, load average %s (one minute) at the start\n",
              std::thread::hardware_concurrency(), one_minute.c_str());
  bool with_sqlite = parts.count("--flushed") != 0 || parts.count("--references") != 0;
  if (with_sqlite) BuildSqlite();
  bool with_postgres = with_sqlite && StartPostgres();
  if (phase_stations != 0) {
    Phase phase = Kit(phase_work, phase_stations, false, kQuickPhase);
    PrintPhase(phase, RunInTurns({phase}, rounds)[0]);
  }
  if (parts.count("--scaling") != 0) Scaling(rounds);
  if (parts.count("--flushed") != 0) Flushed(rounds, with_postgres);
  if (parts.count("--fairness") != 0) Fairness(rounds);
  if (parts.count("--references") != 0) References(rounds, with_postgres);
  if (parts.count("--latency") != 0) Latency(rounds);
  StopServer();
  RemoveScratch();
  return 0;
}

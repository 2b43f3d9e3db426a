// The index kit against SQLite on the same workload of 20-byte keys, both sides as
// stations on a network would use them: the kit in network mode 2 (each command
// locks the map file, looks for a journal left behind and reads the header afresh;
// a change goes through its rollback journal), SQLite as an expert would set it up
// for many processes sharing one database: write-ahead log (journal_mode=WAL), the
// file mapped (mmap_size) and a page cache larger than the table (cache_size), the
// records a table WITHOUT ROWID keyed on (key, record) as the kit's entries are, and
// each statement its own transaction (autocommit). At two durabilities:
//   flushed     the kit with its flushes (ZEB_SYNC on: a change it confirms is on
//               the disk) against synchronous=FULL, which in WAL mode flushes the log
//               at every commit, so that a commit it confirms is on the disk too
//   unflushed   the kit with ZEB_SYNC=off against synchronous=OFF: the same promise
//               on both sides (a killed process loses nothing, a power loss may
//               damage the file); NORMAL would promise more than the kit does (the
//               database whole after a power loss) and pay flushes at checkpoints
// Prints kit operations per second over SQLite's, at each durability, for
//   (a) inserting records into an index of some 24,000, one command or INSERT each
//       (unflushed: 8,000 records; flushed, where each insert waits for the disk:
//       the last 500);
//   (b) 30,000 random lookups, G against a prepared point SELECT; and the same G with
//       the lease off (ZEB_LEASE=off: the shared lock taken and given up for every
//       command, as on a network file system) against the same SELECT, and the
//       lease's part (lookups with it over lookups without), for scale;
//   (c) a full scan in key order, one A command per entry (and once more with N),
//       against one "WHERE key > ? ORDER BY key LIMIT 1" statement per row;
// and, for scale, SQLite stepping one SELECT over the whole table. Goal: insert at
// least 1.0, G and the scans at least 1.2. The two sides take turns: the inserts in
// chunks, the searches in rounds; the figures are the per-chunk and per-round ratios.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "bench/sqlite_database.h"
#include "data/indexkit/create.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"

namespace {

constexpr int kRecords = 32766;
constexpr int kUnflushedInserts = 8000;
constexpr int kFlushedInserts = 500;
constexpr int kLookups = 30000;
constexpr int kKeyLength = 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_index: %s\n", what.c_str());
  std::exit(1);
}

struct KitReply {
  int status;
  int record;
  std::string key;
};

KitReply Kit(const std::string& command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  data::indexkit::RunCommand(command, status, record, offset);
  const uint8_t* memory = data::indexkit::MemoryArea() + offset;
  size_t length = 0;
  while (length < kKeyLength && memory[length] != 0) ++length;
  return {status, static_cast<uint16_t>(record),
          std::string(reinterpret_cast<const char*>(memory), length)};
}

// The records table the kit's index is measured against, keyed the same way.
class Sqlite : public bench::SqliteDatabase {
 public:
  explicit Sqlite(const std::string& path) : SqliteDatabase(path, "bench_index") {
    ExpertSetUp();
    Exec(
        "CREATE TABLE records (key TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (key, id)) "
        "WITHOUT ROWID");
  }
};

void BindKey(sqlite3_stmt* statement, const std::string& key) {
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

std::vector<std::string> MakeKeys() {
  std::mt19937 random(32766);
  std::uniform_int_distribution<int> letter(0, 25);
  std::set<std::string> unique;
  while (unique.size() < kRecords) {
    std::string key(kKeyLength, ' ');
    for (char& c : key) c = static_cast<char>('A' + letter(random));
    unique.insert(key);
  }
  std::vector<std::string> keys(unique.begin(), unique.end());
  std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

// One durability: the kit's ZEB_SYNC value and SQLite's synchronous setting.
struct Durability {
  const char* name;
  const char* zeb_sync;
  const char* synchronous;
};

// Kit first, SQLite second in every round.
struct Figures {
  int inserted = 0;
  bench::Rounds insert;
  bench::Rounds lookup;
  bench::Rounds lookup_without_lease;
  std::vector<double> lease_part;  // per round: lookups with the lease over without
  double reads_per_lookup = 0;
  int scanned = 0;
  bench::Rounds scan_after;
  bench::Rounds scan_next;
  std::vector<double> sqlite_scan_one;
};

// The machine is shared: the two sides take turns, inserting in chunks and
// repeating the lookups and scans in rounds, so that a change in the load falls on
// both alike.
constexpr int kInsertChunks = 10;
constexpr int kRounds = 5;

// Both sides over the same keys; each measurement at the durability last chosen.
class Run {
 public:
  Run(Sqlite& sqlite, const std::vector<std::string>& keys, const std::vector<int>& lookups)
      : sqlite_(sqlite), keys_(keys), lookups_(lookups) {}

  void Use(const Durability& durability) {
    // The kit reads ZEB_SYNC and ZEB_LEASE when it opens an index.
    setenv("ZEB_SYNC", durability.zeb_sync, 1);
    UseLease(true);
    sqlite_.Exec((std::string("PRAGMA synchronous=") + durability.synchronous).c_str());
  }

  void UseLease(bool lease) {
    setenv("ZEB_LEASE", lease ? "on" : "off", 1);
    Kit("K\\1");  // status 26 the first time, when nothing is open yet
    if (Kit("O\\C:BENCH.IDX\\1").status != data::indexkit::kOk) Fail("cannot open");
  }

  // Inserts keys[first .. last - 1] on both sides without timing them, SQLite's in
  // one transaction.
  void Load(int first, int last) {
    KitInserts(first, last);
    sqlite3_stmt* insert = sqlite_.Prepare("INSERT INTO records (key, id) VALUES (?, ?)");
    sqlite_.Exec("BEGIN");
    SqliteInserts(insert, first, last);
    sqlite_.Exec("COMMIT");
    sqlite3_finalize(insert);
  }

  // Inserts keys[first .. last - 1] one by one on each side, taking turns in chunks.
  void Inserts(int first, int last, Figures* figures) {
    sqlite3_stmt* insert = sqlite_.Prepare("INSERT INTO records (key, id) VALUES (?, ?)");
    figures->inserted = last - first;
    int chunk = (last - first + kInsertChunks - 1) / kInsertChunks;
    for (int from = first; from < last; from += chunk) {
      int to = std::min(last, from + chunk);
      double kit = bench::Seconds([&] { KitInserts(from, to); });
      figures->insert.Add(kit, bench::Seconds([&] { SqliteInserts(insert, from, to); }));
    }
    sqlite3_finalize(insert);
  }

  // The lookups and scans over every key.
  void Searches(Figures* figures) {
    sqlite3_stmt* select = sqlite_.Prepare("SELECT id FROM records WHERE key = ?");
    sqlite3_stmt* next =
        sqlite_.Prepare("SELECT key FROM records WHERE key > ? ORDER BY key LIMIT 1");
    sqlite3_stmt* all = sqlite_.Prepare("SELECT key FROM records ORDER BY key");
    int records = figures->scanned = static_cast<int>(keys_.size());
    for (int round = 0; round < kRounds; ++round) {
      uint64_t reads_before = data::indexkit::NodeReadCount();
      double kit = bench::Seconds([&] { KitLookups(); });
      figures->reads_per_lookup =
          static_cast<double>(data::indexkit::NodeReadCount() - reads_before) / kLookups;
      double sqlite_lookups = bench::Seconds([&] { SqliteLookups(select); });
      figures->lookup.Add(kit, sqlite_lookups);
      UseLease(false);
      double without_lease = bench::Seconds([&] { KitLookups(); });
      UseLease(true);
      figures->lookup_without_lease.Add(without_lease, sqlite_lookups);
      figures->lease_part.push_back(without_lease / kit);
      // Both kit scans are measured against the same SQLite scan of their round.
      double after = bench::Seconds([&] { KitScan(false, records); });
      double with_next = bench::Seconds([&] { KitScan(true, records); });
      double sqlite = bench::Seconds([&] { SqliteScan(next, records); });
      figures->scan_after.Add(after, sqlite);
      figures->scan_next.Add(with_next, sqlite);
      figures->sqlite_scan_one.push_back(bench::Seconds([&] {
        while (sqlite3_step(all) == SQLITE_ROW) {
        }
        sqlite3_reset(all);
      }));
    }
    for (sqlite3_stmt* statement : {select, next, all}) sqlite3_finalize(statement);
  }

 private:
  static void ExpectScanned(int scanned, int records, const char* what) {
    if (scanned != records) {
      Fail(std::string(what) + " saw " + std::to_string(scanned) + " of " +
           std::to_string(records) + " entries");
    }
  }

  void KitInserts(int from, int to) {
    for (int i = from; i < to; ++i) {
      if (Kit("I\\1\\" + keys_[static_cast<size_t>(i)]).status != data::indexkit::kOk) {
        Fail("insert failed");
      }
    }
  }

  void SqliteInserts(sqlite3_stmt* insert, int from, int to) {
    for (int i = from; i < to; ++i) {
      BindKey(insert, keys_[static_cast<size_t>(i)]);
      sqlite3_bind_int(insert, 2, i + 1);
      if (sqlite3_step(insert) != SQLITE_DONE) Fail("INSERT failed");
    }
  }

  void KitLookups() {
    for (int i : lookups_) {
      if (Kit("G\\1\\1\\" + keys_[static_cast<size_t>(i)]).status != data::indexkit::kOk) {
        Fail("G failed");
      }
    }
  }

  void SqliteLookups(sqlite3_stmt* select) {
    for (int i : lookups_) {
      BindKey(select, keys_[static_cast<size_t>(i)]);
      if (sqlite3_step(select) != SQLITE_ROW) Fail("SELECT failed");
      sqlite3_reset(select);
    }
  }

  // One A command per entry from the last one delivered, or one N each.
  static void KitScan(bool with_next, int records) {
    KitReply reply = Kit("F\\1\\1");
    int scanned = 0;
    while (reply.status == data::indexkit::kOk) {
      ++scanned;
      reply = Kit(with_next ? std::string("N\\1")
                            : "A\\1\\" + std::to_string(reply.record) + "\\1\\" + reply.key);
    }
    ExpectScanned(scanned, records, with_next ? "the N scan" : "the A scan");
  }

  static void SqliteScan(sqlite3_stmt* next, int records) {
    std::string key;
    int scanned = 0;
    for (;;) {
      BindKey(next, key);
      if (sqlite3_step(next) != SQLITE_ROW) break;
      key.assign(reinterpret_cast<const char*>(sqlite3_column_text(next, 0)));
      ++scanned;
    }
    sqlite3_reset(next);
    ExpectScanned(scanned, records, "the SQLite scan");
  }

  Sqlite& sqlite_;
  const std::vector<std::string>& keys_;
  const std::vector<int>& lookups_;
};

// Operations per second of count operations in the median round of seconds.
double Rate(int count, const std::vector<double>& seconds) {
  return count / bench::SpreadOf(seconds).median;
}

void PrintSide(const char* what, int count, const bench::Rounds& rounds, const bench::Goal& goal,
               const std::string& extra = "") {
  std::printf("%-20s kit %9.0f/s  SQLite %9.0f/s (medians)%s\n", what, Rate(count, rounds.a()),
              Rate(count, rounds.b()), extra.c_str());
  bench::PrintRatios("    kit's rate / SQLite's", rounds.SpeedRatios(), goal);
}

void Print(const Durability& durability, const Figures& f) {
  std::printf("%s: the kit (ZEB_SYNC=%s) against SQLite (synchronous=%s)\n", durability.name,
              durability.zeb_sync, durability.synchronous);
  PrintSide(("(a) insert (" + std::to_string(f.inserted) + "):").c_str(),
            f.inserted / kInsertChunks, f.insert, bench::Goal::AtLeast(1.0));
  char reads[64];
  std::snprintf(reads, sizeof reads, "  (%.2f node reads per G)", f.reads_per_lookup);
  PrintSide("(b) G lookup:", kLookups, f.lookup, bench::Goal::AtLeast(1.2), reads);
  PrintSide("    G, ZEB_LEASE=off:", kLookups, f.lookup_without_lease, bench::Goal::None());
  bench::PrintRatios("    the lease's part: G with it / without", f.lease_part,
                     bench::Goal::None());
  PrintSide("(c) scan with A:", f.scanned, f.scan_after, bench::Goal::AtLeast(1.2));
  PrintSide("    scan with N:", f.scanned, f.scan_next, bench::Goal::AtLeast(1.2));
  std::printf("    for scale, SQLite stepping one SELECT over the table: %.0f rows/s\n",
              Rate(f.scanned, f.sqlite_scan_one));
}

}  // namespace

int main() {
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zeb-bench-index-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::filesystem::current_path(directory);
  std::vector<std::string> keys = MakeKeys();
  std::mt19937 random(7);
  std::vector<int> lookups(kLookups);
  for (int& i : lookups)
    i = std::uniform_int_distribution<int>(0, kRecords - kFlushedInserts - 1)(random);

  if (!data::indexkit::CreateIndex("C:BENCH.IDX", kKeyLength, 1, 'A').ok()) Fail("cannot create");
  if (Kit("Y\\2").status != data::indexkit::kOk) Fail("cannot set network mode 2");
  Sqlite sqlite((directory / "bench.db").string());
  Run run(sqlite, keys, lookups);
  const Durability unflushed{"unflushed", "off", "OFF"};
  const Durability flushed{"flushed", "on", "FULL"};
  // Most records go in untimed; the inserts are timed on the last ones, and the
  // searches over all of them.
  const int loaded = kRecords - kUnflushedInserts - kFlushedInserts;
  Figures fast;
  Figures durable;
  run.Use(unflushed);
  run.Load(0, loaded);
  run.Inserts(loaded, loaded + kUnflushedInserts, &fast);
  run.Use(flushed);
  run.Inserts(loaded + kUnflushedInserts, kRecords, &durable);
  run.Searches(&durable);
  run.Use(unflushed);
  run.Searches(&fast);
  std::printf(
      "index kit (mode 2) against SQLite (autocommit, WAL, mmap_size and cache_size set, "
      "WITHOUT ROWID), %d records\n",
      kRecords);
  Print(unflushed, fast);
  Print(flushed, durable);
  data::indexkit::ResetKit();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}

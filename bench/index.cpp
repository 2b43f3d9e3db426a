// The index kit against SQLite on the same workload of 20-byte keys, both sides as
// stations on a network would use them: the kit in network mode 2 (each command
// locks the map file, reads the header afresh and forgets its nodes), SQLite in its
// default locking with each statement its own transaction (autocommit,
// synchronous=OFF). Prints kit operations per second over SQLite's for
//   (a) inserting 32,766 records, one command or INSERT each;
//   (b) 100,000 random lookups, G against a prepared point SELECT;
//   (c) a full scan in key order, one A command per entry (and once more with N),
//       against one "WHERE key > ? ORDER BY key LIMIT 1" statement per row;
// and, for scale, SQLite stepping one SELECT over the whole table. Goal: every
// ratio at least 1.0.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/indexkit/create.h"
#include "data/indexkit/index_file.h"
#include "data/indexkit/kit.h"

namespace {

constexpr int kRecords = 32766;
constexpr int kLookups = 100000;
constexpr int kKeyLength = 20;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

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

class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("cannot open the SQLite database");
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE records (id INTEGER PRIMARY KEY, key TEXT NOT NULL)");
    Exec("CREATE INDEX records_by_key ON records (key)");
  }
  ~Sqlite() { sqlite3_close(db_); }

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      Fail(sqlite3_errmsg(db_));
    }
    return statement;
  }

 private:
  sqlite3* db_ = nullptr;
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

}  // namespace

int main() {
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zeb-bench-index-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::filesystem::current_path(directory);
  std::vector<std::string> keys = MakeKeys();
  std::mt19937 random(7);
  std::vector<int> lookups(kLookups);
  for (int& i : lookups) i = std::uniform_int_distribution<int>(0, kRecords - 1)(random);

  // The kit.
  if (!data::indexkit::CreateIndex("C:BENCH.IDX", kKeyLength, 1, 'A').ok()) Fail("cannot create");
  if (Kit("Y\\2").status != 0 || Kit("O\\C:BENCH.IDX\\1").status != 0) Fail("cannot open");
  double kit_insert = Seconds([&] {
    for (const std::string& key : keys) {
      if (Kit("I\\1\\" + key).status != 0) Fail("insert failed");
    }
  });
  uint64_t reads_before = data::indexkit::NodeReadCount();
  double kit_lookup = Seconds([&] {
    for (int i : lookups) {
      if (Kit("G\\1\\1\\" + keys[static_cast<size_t>(i)]).status != 0) Fail("G failed");
    }
  });
  double reads_per_lookup =
      static_cast<double>(data::indexkit::NodeReadCount() - reads_before) / kLookups;
  int scanned = 0;
  double kit_scan_after = Seconds([&] {
    KitReply reply = Kit("F\\1\\1");
    while (reply.status == 0) {
      ++scanned;
      reply = Kit("A\\1\\" + std::to_string(reply.record) + "\\1\\" + reply.key);
    }
  });
  if (scanned != kRecords) Fail("the A scan saw " + std::to_string(scanned) + " entries");
  scanned = 0;
  double kit_scan_next = Seconds([&] {
    KitReply reply = Kit("F\\1\\1");
    while (reply.status == 0) {
      ++scanned;
      reply = Kit("N\\1");
    }
  });
  if (scanned != kRecords) Fail("the N scan saw " + std::to_string(scanned) + " entries");

  // SQLite.
  Sqlite sqlite((directory / "bench.db").string());
  sqlite3_stmt* insert = sqlite.Prepare("INSERT INTO records (key) VALUES (?)");
  double sqlite_insert = Seconds([&] {
    for (const std::string& key : keys) {
      BindKey(insert, key);
      if (sqlite3_step(insert) != SQLITE_DONE) Fail("INSERT failed");
    }
  });
  sqlite3_stmt* select = sqlite.Prepare("SELECT id FROM records WHERE key = ?");
  double sqlite_lookup = Seconds([&] {
    for (int i : lookups) {
      BindKey(select, keys[static_cast<size_t>(i)]);
      if (sqlite3_step(select) != SQLITE_ROW) Fail("SELECT failed");
      sqlite3_reset(select);
    }
  });
  sqlite3_stmt* next = sqlite.Prepare("SELECT key FROM records WHERE key > ? ORDER BY key LIMIT 1");
  scanned = 0;
  double sqlite_scan_next = Seconds([&] {
    std::string key;
    for (;;) {
      BindKey(next, key);
      if (sqlite3_step(next) != SQLITE_ROW) break;
      key.assign(reinterpret_cast<const char*>(sqlite3_column_text(next, 0)));
      ++scanned;
    }
    sqlite3_reset(next);
  });
  if (scanned != kRecords) Fail("the SQLite scan saw " + std::to_string(scanned) + " rows");
  sqlite3_stmt* all = sqlite.Prepare("SELECT key FROM records ORDER BY key");
  scanned = 0;
  double sqlite_scan_one = Seconds([&] {
    while (sqlite3_step(all) == SQLITE_ROW) ++scanned;
  });
  for (sqlite3_stmt* statement : {insert, select, next, all}) sqlite3_finalize(statement);

  std::printf("index kit (mode 2) against SQLite (autocommit, synchronous=OFF), %d records\n",
              kRecords);
  std::printf("(a) insert:          kit %9.0f/s  SQLite %9.0f/s  ratio %.2f\n",
              kRecords / kit_insert, kRecords / sqlite_insert, sqlite_insert / kit_insert);
  std::printf(
      "(b) G lookup:        kit %9.0f/s  SQLite %9.0f/s  ratio %.2f  (%.2f node reads per G)\n",
      kLookups / kit_lookup, kLookups / sqlite_lookup, sqlite_lookup / kit_lookup,
      reads_per_lookup);
  std::printf("(c) scan with A:     kit %9.0f/s  SQLite %9.0f/s  ratio %.2f\n",
              kRecords / kit_scan_after, kRecords / sqlite_scan_next,
              sqlite_scan_next / kit_scan_after);
  std::printf("    scan with N:     kit %9.0f/s  SQLite %9.0f/s  ratio %.2f\n",
              kRecords / kit_scan_next, kRecords / sqlite_scan_next,
              sqlite_scan_next / kit_scan_next);
  std::printf("    for scale, SQLite stepping one SELECT over the table: %.0f rows/s\n",
              kRecords / sqlite_scan_one);
  data::indexkit::ResetKit();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}

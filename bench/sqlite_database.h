// The SQLite side of the benchmarks that measure against it: a database file
// opened for one run, statements executed or prepared, any failure ending the
// benchmark with SQLite's message (a benchmark that measured a failure would print
// a meaningless ratio).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

class SqliteDatabase {
 public:
  // name: the benchmark, for its messages.
  SqliteDatabase(const std::string& path, const char* name) : name_(name) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("cannot open the SQLite database");
  }
  ~SqliteDatabase() { sqlite3_close(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // The set-up an expert gives a database that several processes share: a wait of
  // up to a minute for another connection's lock (asked for first, since even the
  // change of journal mode may have to wait), the write-ahead log (readers do not
  // wait for the writer, and a commit appends to one file), the database file
  // mapped, and a page cache larger than the benchmarks' tables. synchronous is the
  // caller's, matched to the durability compared.
  void ExpertSetUp() {
    Exec("PRAGMA busy_timeout=60000");
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA mmap_size=268435456");
    Exec("PRAGMA cache_size=-65536");
  }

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
  [[noreturn]] void Fail(const std::string& what) const {
    std::fprintf(stderr, "%s: %s\n", name_, what.c_str());
    std::exit(1);
  }
  sqlite3* db_ = nullptr;
  const char* name_;
};

}  // namespace bench

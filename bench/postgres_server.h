// A PostgreSQL server of a benchmark's own, as a client-server reference: Debian's
// server binaries, a data folder and a unix socket in a new temporary directory, no
// network address, stopped by its process id. As root the server runs as the
// account "postgres" (or "nobody"), which owns the directory: the server refuses
// to run as root. A server whose benchmark dies is sent the signal of a fast
// shutdown. Built without libpq, it never starts and says so.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef ZEB_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

namespace bench {

class PostgresServer {
 public:
  // Starts it; false, with why, where it cannot (then Stop takes away what was made).
  bool Start(std::string* why) {
#ifndef ZEB_BENCH_LIBPQ
    *why = "built without libpq (its development files, libpq-dev, were missing)";
    return false;
#else
    binaries_ = ServerBinaries();
    if (binaries_.empty()) {
      *why =
          "no PostgreSQL server binaries (initdb, postgres) on the PATH or in "
          "/usr/lib/postgresql";
      return false;
    }
    directory_ = (std::filesystem::temp_directory_path() / "zeb-bench-pg-XXXXXX").string();
    if (mkdtemp(directory_.data()) == nullptr) {
      directory_.clear();
      *why = "no temporary directory for the server";
      return false;
    }
    if (geteuid() == 0 && !ChooseAccount(why)) return false;
    const std::string data = directory_ + "/data";
    const std::string log = directory_ + "/server.log";
    pid_t initdb = Spawn({"initdb", "-D", data, "-U", "bench", "-A", "trust", "-E", "UTF8",
                          "--locale=C", "--no-sync"},
                         log, false);
    int status = 0;
    if (initdb < 0 || waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      *why = "initdb failed: " + LastLine(log);
      return false;
    }
    pid_ = Spawn({"postgres", "-D", data, "-k", directory_, "-c", "listen_addresses=", "-c",
                  "max_connections=50", "-c", "shared_buffers=256MB", "-c", "max_wal_size=4GB",
                  "-c", "fsync=on"},
                 log, true);
    if (pid_ < 0) {
      *why = "cannot start postgres";
      return false;
    }
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
      if (PQping(Address().c_str()) == PQPING_OK) return true;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        *why = "the server stopped at its start: " + LastLine(log);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why = "the server did not answer within 30 s: " + LastLine(log);
    return false;
#endif
  }

  // Stops the server by its process id (a fast shutdown; killed after 30 s without an
  // end) and removes its directory.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);
      int status = 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
    if (!directory_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(directory_, ignored);
      directory_.clear();
    }
  }

  // The connection string of the server's socket.
  std::string Address() const {
    return "host=" + directory_ + " port=5432 user=bench dbname=postgres connect_timeout=10";
  }

 private:
  // The folder that holds both initdb and postgres: on the PATH, or Debian's
  // /usr/lib/postgresql/VERSION/bin (the newest).
  static std::string ServerBinaries() {
    auto holds_both = [](const std::filesystem::path& folder) {
      return access((folder / "initdb").c_str(), X_OK) == 0 &&
             access((folder / "postgres").c_str(), X_OK) == 0;
    };
    if (const char* path = std::getenv("PATH")) {
      std::string list = path;
      for (size_t from = 0; from <= list.size();) {
        size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        std::string folder = list.substr(from, to - from);
        if (!folder.empty() && holds_both(folder)) return folder;
        from = to + 1;
      }
    }
    std::string best;
    int best_version = -1;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
      int version = std::atoi(entry.path().filename().c_str());
      if (version > best_version && holds_both(entry.path() / "bin")) {
        best_version = version;
        best = (entry.path() / "bin").string();
      }
    }
    return best;
  }

  bool ChooseAccount(std::string* why) {
    const struct passwd* account = getpwnam("postgres");
    if (account == nullptr) account = getpwnam("nobody");
    if (account == nullptr) {
      *why = "running as root, and there is no account postgres or nobody to run the server";
      return false;
    }
    uid_ = account->pw_uid;
    gid_ = account->pw_gid;
    switch_account_ = true;
    if (chown(directory_.c_str(), uid_, gid_) != 0) {
      *why = "cannot give " + directory_ + " to the account " + account->pw_name;
      return false;
    }
    return true;
  }

  static std::string LastLine(const std::string& path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line)) {
      if (!line.empty()) last = line;
    }
    return last.empty() ? "(nothing in " + path + ")" : last;
  }

  // Runs one of the server's programs, its output into the log; server: the
  // server itself, stopped when this process ends.
  pid_t Spawn(const std::vector<std::string>& arguments, const std::string& log, bool server) {
    // Everything the child needs is made before the fork: it only calls the system
    // until it runs the program.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string program = binaries_ + "/" + arguments[0];
    pid_t child = fork();
    if (child != 0) return child;
    int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(126);
    if (switch_account_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) {
      _exit(126);
    }
    // Set after the change of account, which clears it.
    if (server) prctl(PR_SET_PDEATHSIG, SIGINT);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  std::string directory_;
  std::string binaries_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switch_account_ = false;
  pid_t pid_ = -1;
};

#ifdef ZEB_BENCH_LIBPQ
// One connection to the server; any failure is handed to fail, which does not
// return, with the server's message.
class PostgresSession {
 public:
  using Failure = void (*)(const std::string& what);

  PostgresSession(const std::string& address, Failure fail)
      : connection_(PQconnectdb(address.c_str())), fail_(fail) {
    if (PQstatus(connection_) != CONNECTION_OK) Fail();
  }
  ~PostgresSession() { PQfinish(connection_); }
  PostgresSession(const PostgresSession&) = delete;
  PostgresSession& operator=(const PostgresSession&) = delete;

  // Runs a statement that returns no rows.
  void Command(const char* sql) { Check(PQexec(connection_, sql), PGRES_COMMAND_OK); }

  void Prepare(const char* name, const char* sql, int parameters) {
    Check(PQprepare(connection_, name, sql, parameters, nullptr), PGRES_COMMAND_OK);
  }

  // Runs a prepared statement of up to three parameters, the first two as text and
  // the third as binary (bytea).
  void Run(const char* name, const std::vector<std::string>& values, ExecStatusType expected) {
    const char* texts[3] = {};
    int lengths[3] = {};
    int formats[3] = {};
    int count = static_cast<int>(std::min<size_t>(values.size(), 3));
    for (int i = 0; i < count; ++i) {
      texts[i] = values[static_cast<size_t>(i)].data();
      lengths[i] = static_cast<int>(values[static_cast<size_t>(i)].size());
      formats[i] = i == 2 ? 1 : 0;
    }
    Check(PQexecPrepared(connection_, name, count, texts, lengths, formats, 0), expected);
  }

 private:
  [[noreturn]] void Fail() {
    fail_(std::string("PostgreSQL: ") + PQerrorMessage(connection_));
    std::abort();
  }

  void Check(PGresult* result, ExecStatusType expected) {
    bool ok = PQresultStatus(result) == expected;
    PQclear(result);
    if (!ok) Fail();
  }

  PGconn* connection_;
  Failure fail_;
};
#endif

}  // namespace bench

/*
 * Starts a private CUPS scheduler as a child process and watches what its queues print. The
 * constructor checks the needs, lays out a temporary folder, writes the configuration, forks the
 * scheduler and waits until it answers; a positive pid_ marks success, and otherwise why_ holds
 * the reason. The queue folders are the meeting point with the backend script: SetDelay writes the
 * delay file it reads, and Documents collects the job files it leaves. AddQueue makes a queue's
 * folder, so it has to come before either of them.
 */
#include "tests/support/print_server.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {
namespace {

constexpr char kScheduler[] = "/usr/sbin/cupsd";
constexpr char kCupsExec[] = "/usr/lib/cups/daemon";

// The temporary stream closes at the end of the statement, so the file is complete on return.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the command's exit status, or -1 when the shell did not exit normally.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The printer: waits the queue's delay, then keeps the document as job-N in the
// queue's folder (written whole under another name first).
constexpr char kBackend[] = R"sh(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct zebtest "Unknown" "Test printer"'; exit 0; fi
dir=${DEVICE_URI#zebtest:}
[ -s "$dir/delay" ] && sleep "$(cat "$dir/delay")"
if [ -n "$6" ]; then cat "$6" >"$dir/.job-$1"; else cat >"$dir/.job-$1"; fi
mv "$dir/.job-$1" "$dir/job-$1"
)sh";

}  // namespace

// Each early return leaves pid_ at -1, and until folder_ is set the destructor has nothing to
// remove.
PrintServer::PrintServer() {
  if (access(kScheduler, X_OK) != 0 || Shell("command -v lpadmin >/dev/null") != 0) {
    why_ = "the CUPS scheduler and tools are not installed (cups-daemon, cups-client)";
    return;
  }
  if (geteuid() != 0) {
    why_ = "the CUPS scheduler needs root to run its backends";
    return;
  }
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char folder[] = "/tmp/zebcups-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  folder_ = folder;
  for (const char* sub : {"spool", "cache", "state", "tmp", "log", "bin/backend", "queues"}) {
    std::filesystem::create_directories(folder_ + "/" + sub);
  }
  // ServerBin below points to this folder's bin, where the test's backend lies, so the scheduler's
  // own helper programs have to be linked in beside it.
  std::filesystem::create_directory_symlink(kCupsExec, folder_ + "/bin/daemon");
  WriteText(folder_ + "/bin/backend/zebtest", kBackend);
  chmod((folder_ + "/bin/backend/zebtest").c_str(), 0700);  // run as root, as the folder's owner
  const std::string socket = folder_ + "/cups.sock";
  // PreserveJobHistory keeps finished jobs listed, which Jobs relies on to count jobs in any
  // state.
  WriteText(folder_ + "/cupsd.conf", "Listen " + socket +
                                         "\nLogLevel info\nWebInterface No\nBrowsing Off\n"
                                         "DefaultAuthType None\nPreserveJobHistory Yes\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n");
  // The spool, cache, state, temporary files and logs are all sent into the folder; DataDir alone
  // still names the installed files.
  WriteText(folder_ + "/cups-files.conf",
            "ServerRoot " + folder_ + "\nRequestRoot " + folder_ + "/spool\nCacheDir " + folder_ +
                "/cache\nStateDir " + folder_ + "/state\nTempDir " + folder_ + "/tmp\nServerBin " +
                folder_ + "/bin\nDataDir /usr/share/cups\nAccessLog " + folder_ +
                "/log/access_log\nErrorLog " + folder_ + "/log/error_log\nPageLog " + folder_ +
                "/log/page_log\nSandboxing Relaxed\n");
  // Set before the fork and the first tool, since child processes inherit the environment as it is
  // when they start.
  setenv("CUPS_SERVER", socket.c_str(), 1);
  cupsSetServer(nullptr);  // libcups keeps the server it found first: look again
  const std::string conf = folder_ + "/cupsd.conf";
  const std::string files = folder_ + "/cups-files.conf";
  pid_t pid = fork();
  // With -f the scheduler stays in the foreground, so the forked process id remains its own. If
  // exec fails, _exit leaves without running the test process's exit handlers or flushing its
  // copied buffers.
  if (pid == 0) {
    execl(kScheduler, kScheduler, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
    _exit(127);
  }
  pid_ = pid;
  // 100 tries with pauses of 100 ms make the 10 seconds named in the message below.
  for (int tries = 0; tries < 100; ++tries) {
    if (Run("lpstat -r >/dev/null")) return;
    int status = 0;
    // A result equal to pid_ means the child has ended and been reaped. The id is forgotten at
    // once, as the system may give it to another process that the destructor would then signal.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = "the CUPS scheduler did not start: " + ReadText(folder_ + "/log/error_log");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  why_ = "the CUPS scheduler did not answer within 10 seconds";
}

PrintServer::~PrintServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waits for the scheduler to end before the folder is removed, since it may still be writing
    // there.
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool PrintServer::Run(const std::string& command) const {
  // The tools' error output gathers in log/tools instead of mixing with the test's own.
  return Shell(command + " 2>>" + folder_ + "/log/tools") == 0;
}

bool PrintServer::AddQueue(const std::string& name) {
  const std::string dir = folder_ + "/queues/" + name;
  std::filesystem::create_directories(dir);
  // A scheduler that has just begun to answer may still refuse a new queue while it
  // loads (seen on a busy machine): asked again for up to 10 seconds.
  for (int tries = 0; tries < 100; ++tries) {
    // The folder travels in the device URI, from which the backend strips "zebtest:" to find it.
    // After -p, -E enables the queue and lets it accept jobs.
    if (Run("lpadmin -p " + name + " -E -v zebtest:" + dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The backend reads the file as each job starts, so a new delay holds for jobs printed from then
// on. 0.5 is written as "0.500000".
void PrintServer::SetDelay(const std::string& name, double seconds) const {
  WriteText(folder_ + "/queues/" + name + "/delay", std::to_string(seconds));
}

std::vector<std::string> PrintServer::Documents(const std::string& name, size_t count,
                                                double seconds) const {
  const std::string dir = folder_ + "/queues/" + name;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::vector<std::pair<int, std::string>> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      // A document still being written is called ".job-N" and does not match, so what is read here
      // is whole.
      if (file.starts_with("job-")) {
        // Keeping the number apart sorts job-10 after job-9, which sorting by name would not.
        jobs.emplace_back(std::stoi(file.substr(4)), ReadText(entry.path().string()));
      }
    }
    // The time is checked after the folder was read, so even with seconds at 0 it is looked at
    // once. At the deadline fewer than count documents may come back.
    if (jobs.size() >= count || std::chrono::steady_clock::now() >= until) {
      std::sort(jobs.begin(), jobs.end());
      std::vector<std::string> documents;
      for (auto& job : jobs) documents.push_back(std::move(job.second));
      return documents;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int PrintServer::Jobs(const std::string& name) const {
  const std::string listed = folder_ + "/jobs.txt";
  // The listing overwrites the one before; when lpstat prints nothing the file is empty and the
  // count is 0.
  Shell("lpstat -W all -o " + name + " >" + listed + " 2>/dev/null");
  std::istringstream lines(ReadText(listed));
  int count = 0;
  // One line stands for one job; the comparison adds 1 for a line with text and 0 for an empty
  // one.
  for (std::string line; std::getline(lines, line);) count += !line.empty();
  return count;
}

}  // namespace testing_support

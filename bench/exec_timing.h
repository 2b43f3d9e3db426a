// Timing whole program runs for the benchmarks that compare program starts with
// the start of a program that does nothing.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/setup/store_setup.h"

extern char** environ;

namespace bench {

// Starts program (no arguments, this process's environment) and waits for it;
// a failure to start or a non-zero exit ends the benchmark.
inline void RunToEnd(const std::string& program) {
  std::vector<char*> args = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
    std::perror(program.c_str());
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.c_str());
    std::exit(1);
  }
}

// Mean wall-clock seconds of one step over runs steps.
template <typename Step>
double MeanSeconds(int runs, Step step) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) step();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / runs;
}

// A demo store in a temporary directory, made the current directory, with the
// programs set to run headless on station 1; removed at the end.
class DemoStore {
 public:
  explicit DemoStore(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    tools::setup::StoreOptions options;
    options.demo = true;
    options.single_machine = true;  // station 1 without ZEB_STATION
    if (!tools::setup::CreateStore(path_.string(), options).ok()) {
      std::fprintf(stderr, "cannot make the demo store %s\n", path_.c_str());
      std::exit(1);
    }
    std::filesystem::current_path(path_);
    setenv("ZEB_SCREEN", "headless", 1);
    unsetenv("ZEB_STATION");
  }
  ~DemoStore() {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace bench

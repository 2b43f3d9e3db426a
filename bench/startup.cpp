// Start of a program: exec of E$ZEB in the demo store through start-up and its
// first screen (headless backend) to its end, against exec of a program that does
// nothing (/bin/true). Prints the ratio of the mean times; the goal is at most 3.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "startup/store_setup.h"

extern char** environ;

namespace {

double MeanSeconds(const std::string& program, int runs) {
  std::vector<char*> args = {const_cast<char*>(program.c_str()), nullptr};
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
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
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  std::string store =
      (std::filesystem::temp_directory_path() / ("zeb-bench-" + std::to_string(getpid()))).string();
  startup::StoreOptions options;
  options.demo = true;
  if (!startup::CreateStore(store, options).ok()) return 1;
  std::filesystem::current_path(store);
  setenv("ZEB_SCREEN", "headless", 1);
  unsetenv("ZEB_STATION");

  std::string menu = std::string(ZEB_BIN_DIR) + "/E$ZEB";
  MeanSeconds(menu, 10);  // warm the file cache
  double program = MeanSeconds(menu, runs);
  double nothing = MeanSeconds("/bin/true", runs);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(store);

  std::printf("program start %.3f ms, empty program %.3f ms\n", program * 1e3, nothing * 1e3);
  std::printf("startup ratio (E$ZEB start / exec of /bin/true): %.2f (goal: at most 3)\n",
              program / nothing);
  return 0;
}

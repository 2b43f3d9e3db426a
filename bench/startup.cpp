// Start of a program: exec of E$ZEB in the demo store through start-up and its
// first screen (headless backend) to its end, against exec of a program that does
// nothing (/bin/true). Prints the ratio of the mean times; the goal is at most 3.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/exec_timing.h"
#include "startup/store_setup.h"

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
  bench::MeanSeconds(10, [&] { bench::RunToEnd(menu); });  // warm the file cache
  double program = bench::MeanSeconds(runs, [&] { bench::RunToEnd(menu); });
  double nothing = bench::MeanSeconds(runs, [] { bench::RunToEnd("/bin/true"); });
  std::filesystem::current_path("/");
  std::filesystem::remove_all(store);

  std::printf("program start %.3f ms, empty program %.3f ms\n", program * 1e3, nothing * 1e3);
  std::printf("startup ratio (E$ZEB start / exec of /bin/true): %.2f (goal: at most 3)\n",
              program / nothing);
  return 0;
}

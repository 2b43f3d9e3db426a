// Start of a program: exec of E$ZEB in the demo store through start-up and its
// first screen (headless backend) to its end, against exec of a program that does
// nothing (/bin/true). Prints the ratio of the mean times; the goal is at most 3.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/exec_timing.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  bench::DemoStore store("zeb-startup");

  std::string menu = std::string(ZEB_BIN_DIR) + "/E$ZEB";
  bench::MeanSeconds(10, [&] { bench::RunToEnd(menu); });  // warm the file cache
  double program = bench::MeanSeconds(runs, [&] { bench::RunToEnd(menu); });
  double nothing = bench::MeanSeconds(runs, [] { bench::RunToEnd("/bin/true"); });

  std::printf("program start %.3f ms, empty program %.3f ms\n", program * 1e3, nothing * 1e3);
  std::printf("startup ratio (E$ZEB start / exec of /bin/true): %.2f (goal: at most 3)\n",
              program / nothing);
  return 0;
}

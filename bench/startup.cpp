// Start of a program: exec of E$ZEB in the demo store through start-up and its
// first screen (headless backend) to its end, against exec of a program that does
// nothing (/bin/true). The two sides take turns, a batch of runs each per round;
// prints the per-round ratios of the mean times; the goal is at most 3.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/exec_timing.h"
#include "bench/rounds.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  constexpr int kRunsPerRound = 20;
  int rounds = std::max(1, runs / kRunsPerRound);
  bench::DemoStore store("zeb-startup");

  std::string menu = std::string(ZEB_BIN_DIR) + "/E$ZEB";
  bench::MeanSeconds(10, [&] { bench::RunToEnd(menu); });  // warm the file cache
  bench::Rounds times = bench::Alternate(
      rounds, [&] { bench::MeanSeconds(kRunsPerRound, [&] { bench::RunToEnd(menu); }); },
      [] { bench::MeanSeconds(kRunsPerRound, [] { bench::RunToEnd("/bin/true"); }); });

  std::printf("program start %.3f ms, empty program %.3f ms (medians of rounds of %d runs)\n",
              bench::SpreadOf(times.a()).median / kRunsPerRound * 1e3,
              bench::SpreadOf(times.b()).median / kRunsPerRound * 1e3, kRunsPerRound);
  bench::PrintRatios("startup ratio (E$ZEB start / exec of /bin/true)", times.TimeRatios(),
                     bench::Goal::AtMost(3));
  return 0;
}

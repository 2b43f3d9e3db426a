// One hop of the counter: from the menu into E$CTL2 and back to the menu (two
// program starts, each with start-up, the menu with its first screen, headless),
// against two execs of a program that does nothing (/bin/true). The two sides take
// turns, a batch of runs each per round; prints the per-round ratios of the times;
// the goal is at most 3.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/exec_timing.h"
#include "bench/rounds.h"
#include "platform/files/files.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  constexpr int kRunsPerRound = 20;
  int rounds = std::max(1, runs / kRunsPerRound);
  bench::DemoStore store("zeb-hop");
  // A chain request E$CTL2 passes straight back to the menu: its own functions wait
  // for keys on their first screen, which a headless run does not type.
  if (!platform::WriteWholeFile("TCall.1", " 4  2 \r\n").ok()) return 1;

  std::string control = std::string(ZEB_BIN_DIR) + "/E$CTL2";
  bench::MeanSeconds(10, [&] { bench::RunToEnd(control); });
  bench::Rounds times = bench::Alternate(
      rounds, [&] { bench::MeanSeconds(kRunsPerRound, [&] { bench::RunToEnd(control); }); },
      [] {
        bench::MeanSeconds(kRunsPerRound, [] {
          bench::RunToEnd("/bin/true");
          bench::RunToEnd("/bin/true");
        });
      });

  std::printf("round trip %.3f ms, two empty programs %.3f ms (medians of rounds of %d runs)\n",
              bench::SpreadOf(times.a()).median / kRunsPerRound * 1e3,
              bench::SpreadOf(times.b()).median / kRunsPerRound * 1e3, kRunsPerRound);
  bench::PrintRatios("hop ratio (E$CTL2 and back to E$ZEB / two execs of /bin/true)",
                     times.TimeRatios(), bench::Goal::AtMost(3));
  return 0;
}

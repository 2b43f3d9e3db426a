// One hop of the counter: from the menu into E$CTL2 and back to the menu (two
// program starts, each with start-up, the menu with its first screen, headless),
// against two execs of a program that does nothing (/bin/true). Prints the ratio of
// the mean times; the goal is at most 3.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/exec_timing.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  bench::DemoStore store("zeb-hop");
  // A chain request E$CTL2 passes straight back to the menu: its own functions wait
  // for keys on their first screen, which a headless run does not type.
  if (!platform::WriteWholeFile("TCall.1", " 4  2 \r\n").ok()) return 1;

  std::string control = std::string(ZEB_BIN_DIR) + "/E$CTL2";
  bench::MeanSeconds(10, [&] { bench::RunToEnd(control); });
  double hop = bench::MeanSeconds(runs, [&] { bench::RunToEnd(control); });
  double nothing = bench::MeanSeconds(runs, [] {
    bench::RunToEnd("/bin/true");
    bench::RunToEnd("/bin/true");
  });

  std::printf("round trip %.3f ms, two empty programs %.3f ms\n", hop * 1e3, nothing * 1e3);
  std::printf(
      "hop ratio (E$CTL2 and back to E$ZEB / two execs of /bin/true): %.2f (goal: at most 3)\n",
      hop / nothing);
  return 0;
}

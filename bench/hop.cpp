// One hop of the counter: from the menu's Retail Control item into E$CTL2 and back
// to the menu (two program starts, each with start-up and its first screen,
// headless), against two execs of a program that does nothing (/bin/true). Prints
// the ratio of the mean times; the goal is at most 3.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/exec_timing.h"
#include "platform/files.h"
#include "startup/store_setup.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  std::string store =
      (std::filesystem::temp_directory_path() / ("zeb-hop-" + std::to_string(getpid()))).string();
  startup::StoreOptions options;
  options.demo = true;
  if (!startup::CreateStore(store, options).ok()) return 1;
  std::filesystem::current_path(store);
  setenv("ZEB_SCREEN", "headless", 1);
  unsetenv("ZEB_STATION");
  // The menu has chosen File, Retail Control: E$CTL2 serves it and starts the menu again.
  if (!platform::WriteWholeFile("TCall.1", " 2  3 \r\n").ok()) return 1;

  std::string control = std::string(ZEB_BIN_DIR) + "/E$CTL2";
  bench::MeanSeconds(10, [&] { bench::RunToEnd(control); });
  double hop = bench::MeanSeconds(runs, [&] { bench::RunToEnd(control); });
  double nothing = bench::MeanSeconds(runs, [] {
    bench::RunToEnd("/bin/true");
    bench::RunToEnd("/bin/true");
  });
  std::filesystem::current_path("/");
  std::filesystem::remove_all(store);

  std::printf("round trip %.3f ms, two empty programs %.3f ms\n", hop * 1e3, nothing * 1e3);
  std::printf(
      "hop ratio (E$CTL2 and back to E$ZEB / two execs of /bin/true): %.2f (goal: at most 3)\n",
      hop / nothing);
  return 0;
}

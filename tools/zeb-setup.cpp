// zeb-setup: creates a store directory for the suite.
//
//   zeb-setup [--demo] [--stations N] [--customers N] [--single] DIR
//
// --demo fills the store with the demo data, --customers N giving it N customers
// (1 to 32766; 150 without it). A new store (not the demo) asks for the manager and
// the comptroller password on standard input (without echo on a terminal; one line
// each otherwise).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/secret_input.h"
#include "startup/store_setup.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zeb-setup [--demo] [--stations N] [--customers N] [--single] DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  startup::StoreOptions options;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto number = [&](const char* name) -> int {
      const char* text = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      long value = std::strtol(text, &end, 10);
      if (*text == '\0' || *end != '\0' || value < 1 || value > 99999) {
        std::fprintf(stderr, "zeb-setup: %s needs a number\n", name);
        std::exit(2);
      }
      return static_cast<int>(value);
    };
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--single") {
      options.single_machine = true;
    } else if (arg == "--stations") {
      options.stations = number("--stations");
    } else if (arg == "--customers") {
      options.customers = number("--customers");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return Usage();
    }
  }
  if (directory.empty()) return Usage();
  if (options.customers != 0 && !options.demo) {
    std::fprintf(stderr, "zeb-setup: --customers is for the demo store (--demo)\n");
    return 2;
  }
  if (!options.demo &&
      (!platform::ReadSecretLine("Manager password: ", &options.manager_password) ||
       !platform::ReadSecretLine("Comptroller password: ", &options.comptroller_password))) {
    std::fprintf(stderr, "zeb-setup: a new store needs a manager and a comptroller password\n");
    return 1;
  }
  platform::Status status = startup::CreateStore(directory, options);
  if (!status.ok()) {
    std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("Store created in %s\n", directory.c_str());
  return 0;
}

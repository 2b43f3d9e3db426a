// zeb-setup: creates a store directory for the suite.
//
//   zeb-setup [--demo] [--stations N] [--customers N] [--single] DIR
//
// A new store (not the demo) asks for the manager and the comptroller password on
// standard input (without echo on a terminal; one line each otherwise).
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
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zeb-setup: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--single") {
      options.single_machine = true;
    } else if (arg == "--stations") {
      options.stations = std::atoi(value("--stations"));
    } else if (arg == "--customers") {
      options.customers = std::atoi(value("--customers"));
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return Usage();
    }
  }
  if (directory.empty()) return Usage();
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

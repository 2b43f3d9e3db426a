// zeb-setup: creates a store directory for the suite.
//
//   zeb-setup [--demo] [--stations N] [--customers N] [--single]
//             [--manager-password P] [--comptroller-password P] DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "startup/store_setup.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zeb-setup [--demo] [--stations N] [--customers N] [--single]\n"
               "                 [--manager-password P] [--comptroller-password P] DIR\n");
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
    } else if (arg == "--manager-password") {
      options.manager_password = value("--manager-password");
    } else if (arg == "--comptroller-password") {
      options.comptroller_password = value("--comptroller-password");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return Usage();
    }
  }
  if (directory.empty()) return Usage();
  platform::Status status = startup::CreateStore(directory, options);
  if (!status.ok()) {
    std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("Store created in %s\n", directory.c_str());
  return 0;
}

// zeb-setup: creates a store directory for the suite, or checks that a directory
// (a network mount) keeps the locks the stations rely on.
//
//   zeb-setup [--demo] [--stations N] [--customers N] [--single] [--group NAME] DIR
//   zeb-setup --check-locks DIR
//   zeb-setup --check-shared DIR     (on two machines at the same time)
//
// --demo fills the store with the demo data, --customers N giving it N customers
// (1 to 32766; 150 without it). A new store (not the demo) asks for the manager and
// the comptroller password on standard input (without echo on a terminal; one line
// each otherwise). The store is made for its group alone (--group, or the group the
// directory gets): the directory mode 2770, every file 0660.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/secret_input.h"
#include "tools/check/lock_check.h"
#include "tools/setup/archive_folder.h"
#include "tools/setup/store_setup.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zeb-setup [--demo] [--stations N] [--customers N] [--single] "
               "[--group NAME] DIR\n"
               "       zeb-setup --check-locks DIR\n"
               "       zeb-setup --check-shared DIR\n");
  return 2;
}

int CheckLocks(const std::string& directory) {
  std::string file_system;
  platform::Status status = tools::check::CheckLocks(directory, &file_system);
  if (!status.ok()) {
    std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf(
      "Locks hold in %s (file system %s): a lock one process holds is refused to another, "
      "and freed when its holder dies.\n",
      directory.c_str(), file_system.c_str());
  std::printf("%s\n", tools::check::kLocksCheckOneMachine);
  return 0;
}

int CheckShared(const std::string& directory) {
  platform::Status status = tools::check::CheckShared(directory, tools::check::SharedCheckLimits{},
                                                      [](const std::string& line) {
                                                        std::printf("%s\n", line.c_str());
                                                        std::fflush(stdout);
                                                      });
  if (!status.ok()) {
    std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("%s is shared soundly with the other machine.\n", directory.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tools::setup::StoreOptions options;
  std::string directory;
  bool check_locks = false;
  bool check_shared = false;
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
    } else if (arg == "--group") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zeb-setup: --group needs a group name\n");
        return 2;
      }
      options.group = argv[++i];
    } else if (arg == "--check-locks") {
      check_locks = true;
    } else if (arg == "--check-shared") {
      check_shared = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return Usage();
    }
  }
  if (directory.empty()) return Usage();
  if (check_locks) return CheckLocks(directory);
  if (check_shared) return CheckShared(directory);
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
  platform::Status status = tools::setup::CreateStore(directory, options);
  if (!status.ok()) {
    std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("Store created in %s\n", directory.c_str());
  if (std::string said = tools::setup::PrepareArchiveFolder(directory); !said.empty())
    std::printf("%s\n", said.c_str());
  return 0;
}

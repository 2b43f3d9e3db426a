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
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/shared_mounts.h"
#include "platform/program/system_log.h"
#include "platform/settings/version.h"
#include "platform/terminal/secret_input.h"
#include "tools/check/lock_check.h"
#include "tools/setup/archive_folder.h"
#include "tools/setup/store_setup.h"

namespace {

constexpr const char kUsage[] =
    "usage: zeb-setup [--demo] [--stations N] [--customers N] [--single] [--group NAME] DIR\n"
    "       zeb-setup --check-locks DIR\n"
    "       zeb-setup --check-shared DIR\n";
constexpr const char kOptionsHelp[] =
    "Creates a store in DIR (a new store asks for the manager and the comptroller\n"
    "password on standard input), or checks that DIR keeps the stations' locks.\n"
    "  --demo           fill the store with the demo data\n"
    "  --stations N     the number of stations, 1 to 20 (3 without it)\n"
    "  --customers N    with --demo: N demo customers, 1 to 32766 (150 without it)\n"
    "  --single         a machine without the network: always station 1\n"
    "  --group NAME     give the store to the group of the counter accounts\n"
    "  --check-locks    prove that a lock one process holds is refused to another\n"
    "  --check-shared   prove, with a second machine, that DIR is shared soundly (run it\n"
    "                   on both machines at the same time)\n"
    "  --version, --help\n";

int Usage() {
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

// The number an option was given (1 to 99999), or the program ends naming the option.
int NumberOption(const char* name, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 1 || value > 99999) {
    std::fprintf(stderr, "zeb-setup: --%s needs a number\n", name);
    std::exit(2);
  }
  return static_cast<int>(value);
}

// Says why on standard error and in the system log.
int Fail(const platform::Status& status) {
  std::fprintf(stderr, "zeb-setup: %s\n", status.message().c_str());
  platform::LogEvent(platform::LogLevel::kError, status.message());
  return 1;
}

int CheckLocks(const std::string& directory) {
  std::string file_system;
  platform::Status status = tools::check::CheckLocks(directory, &file_system);
  if (!status.ok()) return Fail(status);
  std::printf(
      "Locks hold in %s (file system %s): a lock one process holds is refused to another, "
      "and freed when its holder dies.\n",
      directory.c_str(), file_system.c_str());
  std::printf("%s\n", tools::check::kLocksCheckOneMachine);
  return 0;
}

// The directory as the mount table names it: absolute, links resolved; a directory
// not made yet by its parent's. Empty where neither is there.
std::string RealDirectory(const std::string& directory) {
  char real[PATH_MAX];
  if (realpath(directory.c_str(), real) != nullptr) return real;
  std::string parent = directory.substr(0, directory.find_last_of('/') + 1);
  if (realpath(parent.empty() ? "." : parent.c_str(), real) != nullptr) return real;
  return "";
}

// A pass is recorded for the programs' start, which refuses some mounts until one is
// there; where the check ran on a mount they take anyway, a pass not recorded is no
// news.
void RecordPass(const std::string& directory) {
  platform::MountFacts mount;
  std::string real = RealDirectory(directory);
  if (real.empty() || !platform::FindMount(real, &mount)) return;
  platform::Status recorded = platform::RecordPassedCheck(mount);
  if (recorded.ok()) {
    std::printf("The pass is recorded for the stations of this machine in %s.\n",
                platform::PassedChecksFile().c_str());
  } else if (!platform::MountServesAStore(mount).ok()) {
    std::printf("The stations refuse this mount until the pass is recorded: %s\n",
                recorded.message().c_str());
  }
}

int CheckShared(const std::string& directory) {
  platform::Status status = tools::check::CheckShared(directory, tools::check::SharedCheckLimits{},
                                                      [](const std::string& line) {
                                                        std::printf("%s\n", line.c_str());
                                                        std::fflush(stdout);
                                                      });
  if (!status.ok()) return Fail(status);
  std::printf("%s is shared soundly with the other machine.\n", directory.c_str());
  RecordPass(directory);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tools::setup::StoreOptions options;
  bool check_locks = false;
  bool check_shared = false;
  enum { kVersion = 256, kHelpOption };
  static const option kOptions[] = {
      {"demo", no_argument, nullptr, 'd'},           {"single", no_argument, nullptr, '1'},
      {"stations", required_argument, nullptr, 's'}, {"customers", required_argument, nullptr, 'c'},
      {"group", required_argument, nullptr, 'g'},    {"check-locks", no_argument, nullptr, 'l'},
      {"check-shared", no_argument, nullptr, 'x'},   {"version", no_argument, nullptr, kVersion},
      {"help", no_argument, nullptr, kHelpOption},   {nullptr, 0, nullptr, 0}};
  int chosen = 0;
  opterr = 0;  // the messages are the ones below
  while ((chosen = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    switch (chosen) {
      case ':':
        std::fprintf(stderr,
                     optopt == 'g' ? "zeb-setup: --group needs a group name\n"
                                   : "zeb-setup: %s needs a number\n",
                     argv[optind - 1]);
        return 2;
      case 'd':
        options.demo = true;
        break;
      case '1':
        options.single_machine = true;
        break;
      case 's':
        options.stations = NumberOption("stations", optarg);
        break;
      case 'c':
        options.customers = NumberOption("customers", optarg);
        break;
      case 'g':
        options.group = optarg;
        break;
      case 'l':
        check_locks = true;
        break;
      case 'x':
        check_shared = true;
        break;
      case kVersion:
        return platform::PrintVersion("zeb-setup");
      case kHelpOption:
        return platform::PrintHelp(std::string(kUsage) + kOptionsHelp);
      default:
        return Usage();
    }
  }
  if (optind + 1 != argc) return Usage();
  std::string directory = argv[optind];
  platform::SetLogStore(directory);
  if (directory.empty()) return Usage();
  if (check_locks) return CheckLocks(directory);
  if (check_shared) return CheckShared(directory);
  if (options.customers != 0 && !options.demo) {
    std::fprintf(stderr, "zeb-setup: --customers is for the demo store (--demo)\n");
    return 2;
  }
  if (std::string real = RealDirectory(directory); !real.empty()) {
    if (platform::Status mount = platform::DirectoryServesAStore(real); !mount.ok())
      return Fail(mount);
  }
  if (!options.demo &&
      (!platform::ReadSecretLine("Manager password: ", &options.manager_password) ||
       !platform::ReadSecretLine("Comptroller password: ", &options.comptroller_password))) {
    std::fprintf(stderr, "zeb-setup: a new store needs a manager and a comptroller password\n");
    return 1;
  }
  platform::Status status = tools::setup::CreateStore(directory, options);
  if (!status.ok()) return Fail(status);
  std::printf("Store created in %s\n", directory.c_str());
  platform::LogEvent(platform::LogLevel::kNotice,
                     std::string(options.demo ? "demo store" : "store") + " created with " +
                         std::to_string(options.stations) + " stations");
  if (std::string said = tools::setup::PrepareArchiveFolder(directory); !said.empty())
    std::printf("%s\n", said.c_str());
  return 0;
}

// zeb-backup: backs up a store while its stations work, checks an archive, puts a
// store back from one, and tells a monitor how old the newest good archive is.
//
//   zeb-backup [--keep N] [--wait SECONDS] DIR [ARCHIVE]
//                       a consistent copy of the store in DIR, written to ARCHIVE (a
//                       folder: a new name in it; default: a new name in the folder
//                       backups beside the store, never overwriting), read back and
//                       checked; --keep N then removes the oldest of this account's
//                       sound archives of the store beyond the newest N; --wait is how
//                       long to wait for a station that keeps a lock (600)
//   zeb-backup --verify ARCHIVE
//                       checks every file and every index of the archive and says what
//                       it holds; exits 1 on any fault, naming it
//   zeb-backup --restore ARCHIVE [--group NAME] DIR
//                       checks the archive whole, then puts the store back into DIR: a
//                       new or empty directory (given to the group NAME, as zeb-setup
//                       --group does), or the store itself while no station holds any
//                       of its locks; then checks it
//   zeb-backup --status [--max-age HOURS] DIR [FOLDER]
//                       the newest archive of the store in DIR that this account made
//                       and that verifies, and its age; exits 1 when there is none or
//                       it is older than HOURS (26)
//
// The stations wait, in their own lock waits, only while the copy reads the files
// into memory; compressing and writing come after the locks are let go. Every
// failure line begins with the date and time, for a log that cron appends to.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/archive_files.h"
#include "platform/files/tool_directory.h"
#include "platform/program/system_log.h"
#include "platform/settings/version.h"
#include "tools/backup/backup.h"
#include "tools/backup/restore.h"
#include "tools/backup/verify.h"

namespace {

namespace backup = tools::backup;

constexpr const char* kUsage =
    "usage: zeb-backup [--keep N] [--wait SECONDS] DIR [ARCHIVE]\n"
    "       zeb-backup --verify ARCHIVE\n"
    "       zeb-backup --restore ARCHIVE [--group NAME] DIR\n"
    "       zeb-backup --status [--max-age HOURS] DIR [FOLDER]\n";

constexpr const char* kHelp =
    "Backs up a store while its stations work, checks archives, and puts a store back.\n"
    "\n"
    "  DIR [ARCHIVE]       back up the store in DIR into ARCHIVE: a file name, or a\n"
    "                      folder to make a new name in (default: DIR/../backups)\n"
    "  --keep N            then remove this account's sound archives of the store\n"
    "                      beyond the newest N\n"
    "  --wait SECONDS      how long to wait for a station that keeps a lock (600)\n"
    "  --verify ARCHIVE    check an archive and say what it holds\n"
    "  --restore ARCHIVE   put the store back from ARCHIVE into DIR (new, empty, or\n"
    "                      the store itself with every station stopped)\n"
    "  --group NAME        the group of a directory the restore makes\n"
    "  --status            the newest sound archive of the store in DIR and its age\n"
    "  --max-age HOURS     with --status: exit 1 when it is older (26)\n"
    "  --version, --help\n";

// Text from an archive may hold bytes that would drive the terminal; every line
// printed is shown with them escaped.
void Say(FILE* out, const std::string& text) {
  std::string shown;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    shown += backup::Printable(std::string_view(text).substr(start, end - start));
    if (end < text.size()) shown += '\n';
    start = end + 1;
  }
  std::fputs(shown.c_str(), out);
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// An event of the store for the system log, said as it is printed.
void Log(platform::LogLevel level, const std::string& message) {
  platform::LogEvent(level, backup::Printable(message));
}

int Fail(const std::string& message) {
  Say(stderr, "zeb-backup: " + backup::LocalTimeText() + ": " + message + "\n");
  Log(platform::LogLevel::kError, message);
  return 1;
}

int Fail(const platform::Status& status) {
  return Fail(status.message());
}

// A command line the tool cannot take: the dated line, then how to use it.
int Misused(const std::string& why) {
  Fail(why);
  return Usage();
}

bool ToCount(const char* text, long most, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && *value >= 0 && *value <= most;
}

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

int Verify(const std::string& archive) {
  backup::Manifest manifest;
  backup::StoreSummary summary;
  platform::Status status = backup::VerifyArchive(archive, true, &manifest, &summary);
  if (!status.ok()) return Fail(status);
  Say(stdout, archive + ": sound\n" + backup::SummaryText(manifest, summary));
  return 0;
}

int Restore(const std::string& archive, const std::string& directory, const std::string& group) {
  platform::SetLogStore(directory);
  backup::RestoreResult result;
  platform::Status status = backup::RestoreArchive(archive, directory, {group}, &result);
  for (const std::string& note : result.notes) {
    Say(stdout, note + "\n");
    Log(platform::LogLevel::kWarning, note);
  }
  for (const std::string& journal : result.set_aside) {
    Say(stdout,
        "Set aside the journal " + journal + ": it belongs to the files the restore replaced\n");
  }
  if (!status.ok()) return Fail(status);
  Log(platform::LogLevel::kNotice, "restored from " + archive);
  Say(stdout, "Restored " + archive + " into " + directory + ": sound\n" +
                  backup::SummaryText(result.manifest, result.summary));
  return 0;
}

int BackUp(backup::BackupOptions options) {
  options.suite_version = platform::SuiteVersion();
  options.snapshot.on_wait = [](const std::string& waiting_for) {
    Say(stderr, "zeb-backup: waiting for " + waiting_for + "\n");
  };
  long seconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(options.snapshot.most_wait).count());
  options.snapshot.on_give_up = [seconds](const std::string& waited_for) {
    Fail("waited " + std::to_string(seconds) + " s for " + waited_for +
         "; nothing was written. Let that station leave its edit, or give a longer --wait");
    std::fflush(stderr);
    std::_Exit(1);
  };
  platform::SetLogStore(options.store);
  backup::BackupResult result;
  platform::Status status = backup::BackUpStore(options, &result);
  if (!result.settled.empty()) {
    Say(stdout, result.settled + "\n");
    Log(platform::LogLevel::kWarning, result.settled);
  }
  for (const std::string& settled : result.saves_settled) {
    Say(stdout, settled + "\n");
    Log(platform::LogLevel::kWarning, settled);
  }
  for (const std::string& left : result.left_over) {
    Say(stdout, "Removed " + left + ", left by a backup that did not end\n");
  }
  if (!result.archive.empty() || status.ok()) {
    char held[32];
    std::snprintf(held, sizeof(held), "%.1f ms", static_cast<double>(result.held.count()) / 1000.0);
    Say(stdout, "Backed up " + options.store + " to " + result.archive + ": " +
                    Megabytes(result.summary.bytes) + " of files in " +
                    Megabytes(result.archive_bytes) + "; the stations were held " + held + "\n" +
                    backup::SummaryText(result.manifest, result.summary));
  }
  for (const std::string& removed : result.removed) {
    Say(stdout, "Removed the old archive " + removed + "\n");
  }
  for (const std::string& kept : result.kept) Say(stdout, "Left " + kept + "\n");
  if (!status.ok()) return Fail(status);
  Log(platform::LogLevel::kNotice, "backed up to " + result.archive);
  return 0;
}

// The time a manifest gives (YYYY-MM-DD HH:MM:SS, local); false when it is none.
bool TakenAt(const std::string& taken, std::time_t* when) {
  std::tm parts{};
  char rest = 0;
  if (std::sscanf(taken.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &rest) != 6) {
    return false;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  *when = std::mktime(&parts);
  return *when != static_cast<std::time_t>(-1);
}

int Status(const std::string& store, const std::string& given_folder, long max_hours) {
  std::string directory = platform::AbsolutePath(store);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  std::string folder =
      given_folder.empty() ? platform::DefaultArchiveFolder(directory) : given_folder;
  std::string store_name = directory.substr(directory.rfind('/') + 1);
  std::string archive;
  backup::Manifest manifest;
  std::vector<std::string> passed_over;
  platform::Status status =
      backup::NewestSoundArchive(folder, store_name, &archive, &manifest, &passed_over);
  for (const std::string& passed : passed_over) Say(stdout, "Passed over " + passed + "\n");
  if (!status.ok()) return Fail(status.message() + "; run zeb-backup " + store);
  std::time_t when = 0;
  if (!TakenAt(manifest.taken, &when)) return Fail(archive + ": its manifest says no time");
  long minutes = static_cast<long>(std::difftime(std::time(nullptr), when) / 60);
  std::string age = std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
  Say(stdout, "Newest sound archive of " + store_name + ": " + archive + ", taken " +
                  manifest.taken + ", " + age + " ago\n");
  if (minutes > max_hours * 60) {
    return Fail("the newest sound archive of " + store_name + " is " + age + " old, more than " +
                std::to_string(max_hours) +
                " h: see why the backups stopped (the backup's log, or journalctl -u "
                "zeb-backup)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  enum Option { kKeep = 1, kWait, kVerify, kRestore, kGroup, kStatus, kMaxAge, kVersion, kAskHelp };
  static const struct option kOptions[] = {
      {"keep", required_argument, nullptr, kKeep},
      {"wait", required_argument, nullptr, kWait},
      {"verify", required_argument, nullptr, kVerify},
      {"restore", required_argument, nullptr, kRestore},
      {"group", required_argument, nullptr, kGroup},
      {"status", no_argument, nullptr, kStatus},
      {"max-age", required_argument, nullptr, kMaxAge},
      {"version", no_argument, nullptr, kVersion},
      {"help", no_argument, nullptr, kAskHelp},
      {nullptr, 0, nullptr, 0},
  };
  backup::BackupOptions options;
  std::optional<std::string> verify;
  std::optional<std::string> restore;
  std::optional<std::string> group;
  bool status = false;
  std::optional<long> max_hours;
  opterr = 0;
  for (;;) {
    int option = getopt_long(argc, argv, "", kOptions, nullptr);
    if (option == -1) break;
    long value = 0;
    switch (option) {
      case kKeep:
        if (!ToCount(optarg, 1000000, &value) || value < 1) {
          return Misused("--keep needs a number of 1 or more");
        }
        options.keep = static_cast<size_t>(value);
        break;
      case kWait:
        if (!ToCount(optarg, 1000000, &value)) {
          return Misused("--wait needs a number of seconds");
        }
        options.snapshot.most_wait = std::chrono::seconds(value);
        break;
      case kMaxAge:
        if (!ToCount(optarg, 1000000, &value) || value < 1) {
          return Misused("--max-age needs a number of hours, 1 or more");
        }
        max_hours = value;
        break;
      case kVerify:
        verify = optarg;
        break;
      case kRestore:
        restore = optarg;
        break;
      case kGroup:
        group = optarg;
        break;
      case kStatus:
        status = true;
        break;
      case kVersion:
        return platform::PrintVersion("zeb-backup");
      case kAskHelp:
        return platform::PrintHelp(std::string(kUsage) + "\n" + kHelp);
      default:
        return Misused(optopt != 0 ? std::string(argv[optind - 1]) + " needs a value"
                                   : "unknown option " + std::string(argv[optind - 1]));
    }
  }
  std::vector<std::string> places(argv + optind, argv + argc);
  int modes = (verify ? 1 : 0) + (restore ? 1 : 0) + (status ? 1 : 0);
  bool backup_options = options.keep || options.snapshot.most_wait != std::chrono::minutes(10);
  if (modes > 1 || (modes == 1 && backup_options) || (group && !restore) ||
      (max_hours && !status)) {
    return Usage();
  }
  if (verify) return places.empty() ? Verify(*verify) : Usage();
  if (restore)
    return places.size() == 1 ? Restore(*restore, places[0], group.value_or("")) : Usage();
  if (status) {
    if (places.empty() || places.size() > 2) return Usage();
    return Status(places[0], places.size() == 2 ? places[1] : "", max_hours.value_or(26));
  }
  if (places.empty() || places.size() > 2) return Usage();
  options.store = places[0];
  if (places.size() == 2) options.archive = places[1];
  return BackUp(options);
}

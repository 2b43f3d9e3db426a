// zeb-backup: backs up a store while its stations work, checks an archive, and
// puts a store back from one.
//
//   zeb-backup [--keep N] [--wait SECONDS] DIR [ARCHIVE]
//                       a consistent copy of the store in DIR, written to ARCHIVE
//                       (default backups/STORE-YYYYMMDD-HHMMSS.tar.zst beside the store,
//                       never overwriting), read back and checked; --keep N then removes
//                       the oldest of the store's archives beyond the newest N; --wait
//                       is how long to wait for a station that keeps a lock (600)
//   zeb-backup --verify ARCHIVE
//                       checks every file and every index of the archive and says what
//                       it holds; exits 1 on any fault, naming it
//   zeb-backup --restore ARCHIVE DIR [--group NAME]
//                       puts the store back into DIR: a new or empty directory (given to
//                       the group NAME, as zeb-setup --group does), or the store itself
//                       while no station holds any of its locks; then checks it
//
// The stations wait, in their own lock waits, only while the copy reads the files
// into memory; compressing and writing come after the locks are let go.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "menu/sign_on.h"
#include "platform/version.h"
#include "tools/backup/backup.h"
#include "tools/backup/restore.h"
#include "tools/backup/verify.h"

namespace {

namespace backup = tools::backup;

int Usage(FILE* out = stderr, int status = 2) {
  std::fprintf(out,
               "usage: zeb-backup [--keep N] [--wait SECONDS] DIR [ARCHIVE]\n"
               "       zeb-backup --verify ARCHIVE\n"
               "       zeb-backup --restore ARCHIVE DIR [--group NAME]\n");
  return status;
}

int Fail(const platform::Status& status) {
  std::fprintf(stderr, "zeb-backup: %s\n", status.message().c_str());
  return 1;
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
  platform::Status status = backup::VerifyArchive(archive, &manifest, &summary);
  if (!status.ok()) return Fail(status);
  std::printf("%s: sound\n%s", archive.c_str(), backup::SummaryText(manifest, summary).c_str());
  return 0;
}

int Restore(const std::string& archive, const std::string& directory, const std::string& group) {
  backup::RestoreResult result;
  platform::Status status = backup::RestoreArchive(archive, directory, {group}, &result);
  for (const std::string& journal : result.set_aside) {
    std::printf("Set aside the journal %s: it belongs to the files the restore replaced\n",
                journal.c_str());
  }
  if (!status.ok()) return Fail(status);
  std::printf("Restored %s into %s: sound\n%s", archive.c_str(), directory.c_str(),
              backup::SummaryText(result.manifest, result.summary).c_str());
  return 0;
}

int BackUp(backup::BackupOptions options) {
  options.suite_version = menu::kVersion;
  options.snapshot.on_wait = [](const std::string& waiting_for) {
    std::fprintf(stderr, "zeb-backup: waiting for %s\n", waiting_for.c_str());
  };
  long seconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(options.snapshot.most_wait).count());
  options.snapshot.on_give_up = [seconds](const std::string& waited_for) {
    std::fprintf(stderr, "zeb-backup: waited %ld s for %s; nothing was written\n", seconds,
                 waited_for.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  };
  backup::BackupResult result;
  platform::Status status = backup::BackUpStore(options, &result);
  if (!status.ok()) return Fail(status);
  std::printf("Backed up %s to %s: %s of files in %s; the stations were held %.1f ms\n%s",
              options.store.c_str(), result.archive.c_str(),
              Megabytes(result.summary.bytes).c_str(), Megabytes(result.archive_bytes).c_str(),
              static_cast<double>(result.held.count()) / 1000.0,
              backup::SummaryText(result.manifest, result.summary).c_str());
  for (const std::string& removed : result.removed) {
    std::printf("Removed the old archive %s\n", removed.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") return platform::PrintVersion("zeb-backup");
  if (args.size() == 1 && args[0] == "--help") return Usage(stdout, 0);
  if (!args.empty() && args[0] == "--verify") {
    return args.size() == 2 ? Verify(args[1]) : Usage();
  }
  if (!args.empty() && args[0] == "--restore") {
    if (args.size() == 3) return Restore(args[1], args[2], "");
    if (args.size() == 5 && args[3] == "--group") return Restore(args[1], args[2], args[4]);
    return Usage();
  }
  backup::BackupOptions options;
  std::vector<std::string> places;
  for (size_t i = 0; i < args.size(); ++i) {
    long value = 0;
    if (args[i] == "--keep" || args[i] == "--wait") {
      if (i + 1 >= args.size() || !ToCount(args[i + 1].c_str(), 1000000, &value) ||
          (args[i] == "--keep" && value < 1)) {
        std::fprintf(stderr, "zeb-backup: %s needs a number%s\n", args[i].c_str(),
                     args[i] == "--keep" ? " of 1 or more" : "");
        return 2;
      }
      if (args[i] == "--keep") {
        options.keep = static_cast<size_t>(value);
      } else {
        options.snapshot.most_wait = std::chrono::seconds(value);
      }
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else {
      places.push_back(args[i]);
    }
  }
  if (places.empty() || places.size() > 2) return Usage();
  options.store = places[0];
  if (places.size() == 2) options.archive = places[1];
  return BackUp(options);
}

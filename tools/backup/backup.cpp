/*
 * Runs one backup from start to finish: it resolves the paths, copies the store into memory,
 * writes the archive, has it checked and then thins out old archives. A failed step ends the run,
 * and result is filled along the way, so after a failure it may hold just part of its values.
 */
#include "tools/backup/backup.h"

#include <filesystem>
#include <system_error>

#include "platform/shared_files.h"
#include "platform/tool_directory.h"
#include "tools/backup/archive.h"
#include "tools/backup/archive_names.h"
#include "tools/backup/store_files.h"

namespace tools::backup {

namespace fs = std::filesystem;

platform::Status BackUpStore(const BackupOptions& options, BackupResult* result) {
  *result = BackupResult{};
  std::string store = platform::AbsolutePath(options.store);
  while (store.size() > 1 && store.back() == '/') store.pop_back();
  // Without the loop above, filename() of /data/shop/ would be empty and its parent_path() would
  // be /data/shop itself.
  std::string store_name = fs::path(store).filename().string();
  std::string archive = options.archive.empty() ? "" : platform::AbsolutePath(options.archive);
  std::string folder = archive.empty() ? fs::path(store).parent_path().string() + "/backups"
                                       : fs::path(archive).parent_path().string();
  std::error_code error;
  // Testing this first spares the store a snapshot whose archive could not be placed anyway.
  if (!archive.empty() && fs::exists(archive, error)) {
    return platform::Status::Error(archive + " already exists; an archive is never overwritten");
  }
  platform::Status status = platform::EnterStoreDirectory(store, false);
  StoreLayout layout;
  if (status.ok()) status = ListStore(&layout);
  Snapshot snapshot;
  if (status.ok()) status = TakeSnapshot(layout, options.snapshot, &snapshot);
  if (!status.ok()) return status;
  result->held = snapshot.held;

  Manifest manifest = ManifestOf(snapshot.files);
  // ManifestOf fills only the file list, so the heading is added here, before writing.
  manifest.suite_version = options.suite_version;
  manifest.stations = layout.stations;
  manifest.taken = snapshot.taken;
  manifest.store = store_name;
  if (archive.empty()) {
    if (platform::MakeSharedFolder(folder) != 0) {
      return platform::Status::Error("Cannot make the folder " + folder + " for the archives");
    }
    archive = FreeArchiveName(folder, store_name, LocalTimeStamp());
  }
  status = WriteArchive(archive, manifest, snapshot.files);
  if (!status.ok()) return status;
  // The copies are released before the check reads the archive back.
  snapshot.files.clear();
  result->archive = archive;
  result->archive_bytes = fs::file_size(archive, error);

  Manifest read_back;
  status = VerifyArchive(archive, &read_back, &result->summary);
  if (!status.ok()) {
    fs::remove(archive, error);
    return platform::Status::Error("The new archive failed its check and was removed: " +
                                   status.message());
  }
  result->manifest = read_back;
  // Old archives go only after the new one has passed its check; without keep none are removed.
  if (options.keep) status = KeepNewest(folder, store_name, *options.keep, &result->removed);
  return status;
}

}  // namespace tools::backup

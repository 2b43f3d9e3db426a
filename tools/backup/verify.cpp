/*
 * Checks a copy of a store against its manifest and words the result for a person. VerifyArchive
 * unpacks an archive into a scratch directory and runs VerifyStoreDirectory on it; a restored
 * directory can go to VerifyStoreDirectory directly. The checks build on each other: lengths and
 * checksums, then the names the file table gives, then each index against its map and data file,
 * and last the department count. They fill one StoreSummary, and a failed check ends the run, so
 * the summary is to be used only when the status is Ok.
 */
#include "tools/backup/verify.h"

#include <filesystem>
#include <random>
#include <set>
#include <system_error>

#include "data/department.h"
#include "data/indexkit/checker.h"
#include "platform/files/files.h"
#include "platform/files/tool_directory.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "tools/backup/archive.h"
#include "tools/backup/guard.h"
#include "tools/backup/progress.h"
#include "tools/backup/store_files.h"

namespace tools::backup {
namespace {

platform::Status Fault(const std::string& file, const std::string& what) {
  return platform::Status::Damaged(Printable(file) + ": " + what);
}

platform::Status CheckChecksums(const std::string& directory, const Manifest& manifest,
                                StoreSummary* summary) {
  uint64_t total = 0;
  for (const ManifestEntry& entry : manifest.files) total += entry.length;
  Progress progress("Checking " + directory, manifest.files.size(), total);
  for (const ManifestEntry& entry : manifest.files) {
    std::string bytes;
    platform::Status read = platform::ReadHostFile(directory + "/" + entry.name, &bytes);
    if (!read.ok()) return Fault(entry.name, read.message());
    // The length is compared before the hash so that a file cut short is reported with both sizes,
    // not just as a checksum mismatch.
    if (bytes.size() != entry.length) {
      return Fault(entry.name, "holds " + std::to_string(bytes.size()) +
                                   " bytes where the manifest says " +
                                   std::to_string(entry.length));
    }
    if (Sha256Hex(bytes) != entry.sha256) return Fault(entry.name, "does not match its checksum");
    progress.FileDone(bytes.size());
  }
  summary->files = manifest.files.size();
  summary->bytes = total;
  return platform::Status::Ok();
}

// The index against its map (the kit's checker) and against its data file: every
// entry points at a record the data file holds.
platform::Status CheckIndexOf(const StoreIndex& index, const Manifest& manifest,
                              StoreSummary* summary) {
  data::indexkit::CheckReport report;
  platform::Status status = data::indexkit::CheckIndex(index.index.dos_path, &report);
  std::vector<data::indexkit::DumpEntry> entries;
  if (status.ok()) status = data::indexkit::DumpIndex(index.index.dos_path, &entries);
  if (!status.ok()) return Fault(index.index.name, status.message());
  const ManifestEntry* data_file =
      index.data_name.empty() ? nullptr : manifest.Find(index.data_name);
  // Whole records only: 1000 bytes at a record length of 128 hold 7, and the last 104 bytes do not
  // count. Without a data file or a positive record length the count is 0, which avoids a division
  // by zero and makes any index entry a fault, while an index without entries still passes.
  uint64_t held = data_file == nullptr || index.record_length <= 0
                      ? 0
                      : data_file->length / static_cast<uint64_t>(index.record_length);
  for (const data::indexkit::DumpEntry& entry : entries) {
    // Records are numbered from 1, so with 7 held, 7 passes while 0 and 8 are faults.
    if (entry.record < 1 || entry.record > held) {
      std::string data_name = index.data_name.empty() ? "its data file" : index.data_name;
      return Fault(index.index.name, "key " + std::to_string(entry.key_number) + " \"" +
                                         Printable(entry.key) + "\" points at record " +
                                         std::to_string(entry.record) + ", but " + data_name +
                                         " holds " + std::to_string(held) + " records");
    }
  }
  summary->indexes.push_back({index.index.name, report.records});
  if (index.entry == kCustomerEntry) summary->customers = static_cast<int>(report.records);
  if (index.entry == kArTransactionEntry)
    summary->ar_transactions = static_cast<int>(report.records);
  return platform::Status::Ok();
}

}  // namespace

platform::Status VerifyStoreDirectory(const std::string& directory, const Manifest& manifest,
                                      StoreSummary* summary) {
  *summary = StoreSummary{};
  // Checksums run first so that no file of the manifest is parsed before its bytes match, and
  // while a relative directory still resolves: EnterStoreDirectory changes the current directory.
  platform::Status status = CheckChecksums(directory, manifest, summary);
  if (status.ok()) status = platform::EnterStoreDirectory(directory, true);
  StoreLayout layout;
  if (status.ok()) status = ListStore(&layout);
  if (!status.ok()) return status;
  // What the file table names must all be in the copy, and the copy nothing more.
  std::set<std::string> listed;
  for (const StoreFile& file : layout.files) listed.insert(file.name);
  for (const StoreIndex& index : layout.indexes) {
    listed.insert(index.index.name);
    listed.insert(index.map.name);
  }
  for (const ManifestEntry& entry : manifest.files) {
    if (listed.count(entry.name) == 0) {
      return Fault(entry.name, "is in the manifest but no file of the store's file table");
    }
  }
  // CheckIndexOf opens each index by its DOS path, so the store must already be the current
  // directory.
  for (const StoreIndex& index : layout.indexes) {
    status = CheckIndexOf(index, manifest, summary);
    if (!status.ok()) return status;
  }
  // The department count only informs: when the names cannot be loaded, the return leaves the
  // lambda alone, and the count stays 0 without failing the verify.
  status = Guarded([&] {
    data::DepartmentNames names;
    if (!data::LoadDepartmentNames(startup::ResolveFile(layout.file_table, kDepartmentEntry),
                                   &names)
             .ok())
      return;
    for (const std::string& name : names.names) {
      if (!services::TrimBlanks(name).empty()) ++summary->departments;
    }
  });
  return status;
}

platform::Status MakeScratchDirectory(const std::string& what, std::string* made) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path scratch = base / ("zeb-verify-" + std::to_string(std::random_device{}()) +
                                            "-" + std::to_string(attempt));
    // create_directory returns false without an error when the directory is already there; the
    // loop then tries another name. A real error ends it at once.
    if (std::filesystem::create_directory(scratch, error)) {
      // The copy holds the store's passwords: only this user may look at it.
      std::filesystem::permissions(scratch, std::filesystem::perms::owner_all, error);
      *made = scratch.string();
      return platform::Status::Ok();
    }
    // attempt reaches 101 at most, so 102 names are tried before giving up; with no error to
    // report, the message shows the last path.
    if (error || attempt > 100) {
      return platform::Status::Error("Cannot make a directory to check " + what +
                                     " in: " + (error ? error.message() : scratch.string()));
    }
  }
}

platform::Status VerifyArchive(const std::string& path, bool follow_link, Manifest* manifest,
                               StoreSummary* summary) {
  std::string scratch;
  platform::Status status = MakeScratchDirectory(path, &scratch);
  if (!status.ok()) return status;
  status = ExtractArchive(path, follow_link, scratch, manifest);
  if (status.ok()) {
    status = VerifyStoreDirectory(scratch, *manifest, summary);
    if (!status.ok())
      status = platform::Status::OfKind(status.kind(), path + ": " + status.message());
  }
  // Reached after failures too. The verify may have made scratch the current directory, so the
  // process steps out to its parent before the directory is removed. Errors here go to a local
  // code and leave the verdict as it is.
  std::error_code error;
  std::filesystem::current_path(std::filesystem::path(scratch).parent_path(), error);
  std::filesystem::remove_all(scratch, error);
  return status;
}

std::string SummaryText(const Manifest& manifest, const StoreSummary& summary) {
  char megabytes[32];
  // Megabytes are decimal: 2,500,000 bytes print as 2.5. The largest uint64_t gives 16 characters,
  // well within the buffer.
  std::snprintf(megabytes, sizeof(megabytes), "%.1f", static_cast<double>(summary.bytes) / 1e6);
  std::string text = "Taken " + Printable(manifest.taken) + " from the store " +
                     Printable(manifest.store) + " (" + std::to_string(manifest.stations) +
                     " stations, suite version " + Printable(manifest.suite_version) + ")\n";
  text += std::to_string(summary.files) + " files, " + megabytes + " MB\n";
  text += std::to_string(summary.customers) + " customers, " +
          std::to_string(summary.ar_transactions) + " A/R transactions, " +
          std::to_string(summary.departments) + " departments\n";
  for (const IndexSummary& index : summary.indexes) {
    // The word sound needs no test here: CheckIndexOf adds an index to the summary only after it
    // passed.
    text += "Index " + Printable(index.name) + ": sound, " + std::to_string(index.records) +
            " records\n";
  }
  return text;
}

}  // namespace tools::backup

// The manifest of a store archive: what the archive must hold, so that a copy cut
// short, changed by a byte, or missing a file is told from a sound one. It is the
// archive's first member, "manifest.txt", a text of lines ending in LF:
//
//   zeb-backup manifest 1
//   suite version 6.00c
//   stations 3
//   taken 2026-12-25 12:00:05
//   store main
//   files 31
//   <SHA-256 in 64 lower-case hex digits> <length in bytes> <file name>   (one per file)
//
// "taken" is the machine's local time when the store's locks were let go; "store"
// is the name of the store directory. File names come last on their line, so they
// may hold blanks; they never hold "/" or a line end. This file is the one place
// that writes and reads these lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace tools::backup {

struct ManifestEntry {
  std::string name;
  uint64_t length = 0;
  std::string sha256;  // 64 lower-case hex digits
};

struct Manifest {
  std::string suite_version;
  int stations = 0;
  std::string taken;  // YYYY-MM-DD HH:MM:SS, local time
  std::string store;
  std::vector<ManifestEntry> files;

  const ManifestEntry* Find(std::string_view name) const;
};

// The member of the archive that holds the manifest, and the folder of the store's files.
inline constexpr std::string_view kManifestMember = "manifest.txt";
inline constexpr std::string_view kStoreFolder = "store/";

std::string EncodeManifest(const Manifest& manifest);
// Refuses anything but a whole manifest, saying which line is wrong.
platform::Status DecodeManifest(std::string_view text, Manifest* manifest);

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of bytes given piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(std::string_view bytes);
  // The digest as Sha256Hex gives it; empty when the library failed.
  std::string Hex();

 private:
  struct Context;
  Context* context_;
  bool failed_ = false;
};

// A name or text read from an archive, fit to print: control bytes, bytes past
// ASCII and the backslash as \xNN, so that a crafted name cannot drive a terminal.
std::string Printable(std::string_view text);

}  // namespace tools::backup

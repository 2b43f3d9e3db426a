/*
 * Writes a backup's manifest as text, reads it back strictly, and computes the SHA-256 checksums
 * it lists. EncodeManifest and DecodeManifest share one layout: six heading lines in a fixed
 * order, then a line for each file. DecodeManifest stops at the first line that does not fit and
 * may leave a partly filled Manifest, so its result counts only with an Ok status. Sha256 takes
 * bytes piece by piece and gives the digest at the end.
 */
#include "tools/backup/manifest.h"

#include <openssl/evp.h>

#include <charconv>

#include "platform/files/dos_path.h"

namespace tools::backup {
namespace {

// Compared whole, so changing it makes DecodeManifest refuse the manifests written before.
constexpr std::string_view kFirstLine = "zeb-backup manifest 1";

// Lower case only, as Sha256::Hex writes it, because checksums are compared as text. 64 digits are
// the 32 bytes of a SHA-256.
bool IsHexDigest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number* value) {
  // from_chars alone would accept a minus sign for a signed type and stop quietly at a stray
  // character. A number too large for the type gives an error instead of wrapping.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// "key value" of a heading line; false when the line does not begin with the key.
bool Heading(std::string_view line, std::string_view key, std::string_view* value) {
  // The blank must follow the key at once, so "stations2 5" is not "stations". A value may be
  // empty: "taken " passes, while the numeric headings then fail in ParseNumber.
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
    return false;
  *value = line.substr(key.size() + 1);
  return true;
}

}  // namespace

// The pointer leads into files and holds only until that vector changes.
const ManifestEntry* Manifest::Find(std::string_view name) const {
  for (const ManifestEntry& entry : files) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Values go in unescaped, so none may contain a line feed, at which DecodeManifest splits.
std::string EncodeManifest(const Manifest& manifest) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "suite version " + manifest.suite_version + "\n";
  text += "stations " + std::to_string(manifest.stations) + "\n";
  text += "taken " + manifest.taken + "\n";
  text += "store " + manifest.store + "\n";
  text += "files " + std::to_string(manifest.files.size()) + "\n";
  for (const ManifestEntry& entry : manifest.files) {
    text += entry.sha256 + " " + std::to_string(entry.length) + " " + entry.name + "\n";
  }
  return text;
}

platform::Status DecodeManifest(std::string_view text, Manifest* manifest) {
  *manifest = Manifest{};
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return platform::Status::Error("the manifest's last line is cut short");
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  auto wrong = [](size_t line, const std::string& what) {
    return platform::Status::Error("line " + std::to_string(line + 1) + " of the manifest " + what);
  };
  if (lines.empty() || lines[0] != kFirstLine) {
    return platform::Status::Error("the manifest does not begin with \"" + std::string(kFirstLine) +
                                   "\"");
  }
  // Indexes 1 to 5 below rely on this, and so does lines.size() - 6, which would otherwise wrap
  // around.
  if (lines.size() < 6) return platform::Status::Error("the manifest ends in its heading");
  std::string_view value;
  size_t count = 0;
  if (!Heading(lines[1], "suite version", &value)) return wrong(1, "is not the suite version");
  manifest->suite_version = std::string(value);
  if (!Heading(lines[2], "stations", &value) || !ParseNumber(value, &manifest->stations))
    return wrong(2, "is not the number of stations");
  if (!Heading(lines[3], "taken", &value)) return wrong(3, "is not the time it was taken");
  manifest->taken = std::string(value);
  if (!Heading(lines[4], "store", &value)) return wrong(4, "is not the store's name");
  manifest->store = std::string(value);
  if (!Heading(lines[5], "files", &value) || !ParseNumber(value, &count))
    return wrong(5, "is not the number of files");
  if (lines.size() - 6 != count) {
    return platform::Status::Error("the manifest lists " + std::to_string(lines.size() - 6) +
                                   " files but says it holds " + std::to_string(count));
  }
  for (size_t i = 6; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    size_t blank = line.find(' ');
    // Only the first two blanks divide the line, so a name may hold more: after the checksum, "12
    // MY FILE.DAT" gives length 12 and the name "MY FILE.DAT".
    size_t second = blank == std::string_view::npos ? blank : line.find(' ', blank + 1);
    ManifestEntry entry;
    // A missing blank is tested first, so the substr calls after it work with positions that were
    // found.
    if (second == std::string_view::npos || !IsHexDigest(line.substr(0, blank)) ||
        !ParseNumber(line.substr(blank + 1, second - blank - 1), &entry.length) ||
        second + 1 >= line.size() || line.find('/', second) != std::string_view::npos) {
      return wrong(i, "is not a checksum, a length and a file name");
    }
    entry.sha256 = std::string(line.substr(0, blank));
    entry.name = std::string(line.substr(second + 1));
    // The name becomes a file's name in the store directory, and nothing else.
    if (!platform::IsUsableFileName(entry.name) || entry.name.find('\r') != std::string::npos ||
        entry.name[0] == ' ' || entry.name.back() == ' ') {
      return wrong(i, "names no file a store can hold: \"" + Printable(entry.name) + "\"");
    }
    // Keeps names unique, so that Find has a single answer for each member ExtractArchive looks
    // up.
    if (manifest->Find(entry.name) != nullptr)
      return wrong(i, "names " + Printable(entry.name) + " twice");
    manifest->files.push_back(std::move(entry));
  }
  return platform::Status::Ok();
}

struct Sha256::Context {
  EVP_MD_CTX* digest = nullptr;
};

// An OpenSSL failure does not throw; failed_ keeps it, Add then does nothing and Hex returns an
// empty text.
Sha256::Sha256() : context_(new Context) {
  context_->digest = EVP_MD_CTX_new();
  failed_ = context_->digest == nullptr ||
            EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() {
  // EVP_MD_CTX_free accepts null, so a context that could not be made needs no case of its own.
  EVP_MD_CTX_free(context_->digest);
  delete context_;
}

void Sha256::Add(std::string_view bytes) {
  if (!failed_) failed_ = EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()) != 1;
}

std::string Sha256::Hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalising ends the digest, so Hex is to be called once, after the last Add.
  if (failed_ || EVP_DigestFinal_ex(context_->digest, digest, &length) != 1) {
    return "";  // compares equal to no digest, so the file is reported as damaged
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits come first: byte 0xa7 gives "a7".
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 sum;
  sum.Add(bytes);
  return sum.Hex();
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    // Without the cast a byte from 0x80 up could be negative and spoil the shift and the index
    // below. A line feed comes out as \x0a; a backslash is kept as it is.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown.push_back(c);
    } else {
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 15]);
    }
  }
  return shown;
}

}  // namespace tools::backup

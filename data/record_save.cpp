#include "data/record_save.h"

#include <algorithm>
#include <cstdint>

namespace data {
namespace {

constexpr std::string_view kLive = "ZEBSAVE1";
constexpr std::string_view kSpent = "ZEBSAVE0";
constexpr size_t kHeader = 32;
constexpr size_t kChecksumAt = 24;
// The unit a disk puts down whole or not at all.
constexpr long long kSector = 512;
// Record numbers of the suite's random files are 16-bit.
constexpr int kHighestRecord = 32767;

struct Journal {
  int record_length = 0;
  long long length_before = 0;
  std::vector<RecordImage> before;
};

void PutNumber(std::string* bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t NumberAt(std::string_view bytes, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

uint64_t Checksum(std::string_view header, std::string_view entries) {
  uint64_t hash = 14695981039346656037ull;
  for (std::string_view part : {header, entries}) {
    for (char c : part) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::string JournalBytes(const Journal& journal) {
  std::string header;
  PutNumber(&header, static_cast<uint64_t>(journal.record_length), 4);
  PutNumber(&header, journal.before.size(), 4);
  PutNumber(&header, static_cast<uint64_t>(journal.length_before), 8);
  std::string entries;
  for (const RecordImage& image : journal.before) {
    PutNumber(&entries, static_cast<uint64_t>(image.record), 4);
    entries += image.bytes;
  }
  std::string bytes(kLive);
  bytes += header;
  PutNumber(&bytes, Checksum(header, entries), 8);
  return bytes + entries;
}

// The live journal in bytes, if they hold one whole.
bool ParseLive(std::string_view bytes, Journal* journal) {
  if (bytes.size() < kHeader || bytes.substr(0, kLive.size()) != kLive) return false;
  uint64_t length = NumberAt(bytes, 8, 4);
  uint64_t count = NumberAt(bytes, 12, 4);
  if (length == 0 || length > (1u << 20) || count > static_cast<uint64_t>(kHighestRecord) ||
      bytes.size() - kHeader < count * (4 + length)) {
    return false;
  }
  std::string_view entries = bytes.substr(kHeader, count * (4 + length));
  if (Checksum(bytes.substr(8, kChecksumAt - 8), entries) != NumberAt(bytes, kChecksumAt, 8)) {
    return false;
  }
  journal->record_length = static_cast<int>(length);
  journal->length_before = static_cast<long long>(NumberAt(bytes, 16, 8));
  journal->before.clear();
  for (size_t at = 0; at < entries.size(); at += 4 + length) {
    int record = static_cast<int>(NumberAt(entries, at, 4));
    if (record < 1 || record > kHighestRecord) return false;
    journal->before.push_back({record, std::string(entries.substr(at + 4, length))});
  }
  return true;
}

// Reads the journal beside the file; *live is false where there is no live one.
platform::Status ReadJournal(const std::string& data_path, Journal* journal, bool* live) {
  *live = false;
  std::string bytes;
  bool found = false;
  platform::Status status = platform::ReadFileIfThere(SaveJournalPath(data_path), &bytes, &found);
  if (status.ok() && found) *live = ParseLive(bytes, journal);
  return status;
}

long long OffsetOf(int record, int record_length) {
  return static_cast<long long>(record - 1) * record_length;
}

// Writes the images, those whose numbers follow one another (sorted) in one write.
platform::Status WriteImages(platform::RandomFile& file, std::span<const RecordImage> images) {
  for (size_t first = 0; first < images.size();) {
    size_t end = first + 1;
    std::string run = images[first].bytes;
    while (end < images.size() && images[end].record == images[end - 1].record + 1) {
      run += images[end++].bytes;
    }
    platform::Status status = file.WriteRun(images[first].record, run);
    if (!status.ok()) return status;
    first = end;
  }
  return platform::Status::Ok();
}

platform::Status MarkSpent(platform::RandomFile& journal) {
  platform::Status status = journal.WriteRun(1, kSpent);
  if (status.ok()) status = journal.Flush();
  return status;
}

// Cuts the file to length where it is longer.
platform::Status CutTo(platform::RandomFile& file, long long length) {
  long long size = 0;
  platform::Status status = file.Size(&size);
  if (status.ok() && size > length) status = file.Truncate(length);
  return status;
}

// Cuts the file to its length before the save, puts the records of the journal back
// (what lay past that length is gone with the cut) and marks the journal spent: each
// step on the disk before the next. Only a record that the old length ended inside
// makes the file longer again, for as long as it takes to cut it once more, so a full
// disk cannot stop a rollback.
platform::Status RollBack(platform::RandomFile& file, const Journal& journal,
                          platform::RandomFile& journal_file) {
  std::vector<RecordImage> held;
  for (const RecordImage& image : journal.before) {
    if (OffsetOf(image.record, journal.record_length) < journal.length_before) {
      held.push_back(image);
    }
  }
  platform::Status status = CutTo(file, journal.length_before);
  if (status.ok()) status = WriteImages(file, held);
  if (status.ok()) status = CutTo(file, journal.length_before);
  if (status.ok()) status = file.Flush();
  if (status.ok()) status = MarkSpent(journal_file);
  return status;
}

platform::Status OpenJournal(const std::string& data_path, platform::RandomFile* journal) {
  return journal->Open(SaveJournalPath(data_path), 1);
}

// Whether the sorted records lie side by side within one sector.
bool InOneSector(std::span<const RecordImage> images, int record_length) {
  for (size_t i = 1; i < images.size(); ++i) {
    if (images[i].record != images[i - 1].record + 1) return false;
  }
  long long first = OffsetOf(images.front().record, record_length);
  long long last = OffsetOf(images.back().record, record_length) + record_length - 1;
  return first / kSector == last / kSector;
}

}  // namespace

std::string SaveJournalPath(std::string_view data_path) {
  return std::string(data_path) + ".SAV";
}

platform::Status SettleSaves(platform::RandomFile& file) {
  Journal journal;
  bool live = false;
  platform::Status status = ReadJournal(file.dos_path(), &journal, &live);
  if (!status.ok() || !live) return status;
  if (journal.record_length != file.record_length()) {
    return platform::Status::Error(
        "The journal " + SaveJournalPath(file.dos_path()) +
        " of a save cut short is for records of " + std::to_string(journal.record_length) +
        " bytes, and " + file.dos_path() + " has records of " +
        std::to_string(file.record_length()) + ": both are left as they are");
  }
  platform::RandomFile journal_file;
  status = OpenJournal(file.dos_path(), &journal_file);
  if (status.ok()) status = RollBack(file, journal, journal_file);
  return status;
}

platform::Status SaveRecords(platform::RandomFile& file, std::span<const RecordImage> records) {
  const int length = file.record_length();
  for (const RecordImage& image : records) {
    if (image.record < 1 || image.record > kHighestRecord ||
        image.bytes.size() != static_cast<size_t>(length)) {
      return platform::Status::Error("Record " + std::to_string(image.record) + " does not fit " +
                                     file.dos_path());
    }
  }
  if (records.empty()) return platform::Status::Ok();
  platform::Status status = SettleSaves(file);
  if (!status.ok()) return status;
  std::vector<RecordImage> sorted(records.begin(), records.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const RecordImage& a, const RecordImage& b) { return a.record < b.record; });
  if (InOneSector(sorted, length)) {
    status = WriteImages(file, sorted);
    if (status.ok()) status = file.Flush();
    return status;
  }

  Journal journal;
  journal.record_length = length;
  status = file.Size(&journal.length_before);
  for (size_t i = 0; status.ok() && i < sorted.size(); ++i) {
    if (i > 0 && sorted[i].record == sorted[i - 1].record) continue;
    RecordImage before{sorted[i].record, {}};
    status = file.Read(before.record, &before.bytes);
    journal.before.push_back(std::move(before));
  }
  platform::RandomFile journal_file;
  if (status.ok()) status = OpenJournal(file.dos_path(), &journal_file);
  if (status.ok()) status = journal_file.WriteRun(1, JournalBytes(journal));
  if (status.ok()) status = journal_file.Flush();
  if (!status.ok()) return status;

  status = WriteImages(file, sorted);
  if (status.ok()) status = file.Flush();
  if (status.ok()) status = MarkSpent(journal_file);
  if (!status.ok()) RollBack(file, journal, journal_file);
  return status;
}

std::vector<RecordImage> RecordsPutBack(const std::string& data_path, int record_length) {
  Journal journal;
  bool live = false;
  if (!ReadJournal(data_path, &journal, &live).ok() || !live ||
      journal.record_length != record_length) {
    return {};
  }
  return journal.before;
}

}  // namespace data

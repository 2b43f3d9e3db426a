#include "data/record_save.h"

#include <algorithm>
#include <cstdint>

#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"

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
// Set-aside journals after the first: NAME.SAV.set-aside-2 .. -99.
constexpr int kMostSetAside = 99;

struct Entry {
  int record = 0;
  std::string before;
  std::string after;
};

struct Journal {
  int record_length = 0;
  long long length_before = 0;
  std::vector<Entry> entries;  // by record number, each once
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

// The one writer and the one reader of the layout in record_save.h.
std::string JournalBytes(const Journal& journal) {
  std::string header;
  PutNumber(&header, static_cast<uint64_t>(journal.record_length), 4);
  PutNumber(&header, journal.entries.size(), 4);
  PutNumber(&header, static_cast<uint64_t>(journal.length_before), 8);
  std::string entries;
  for (const Entry& entry : journal.entries) {
    PutNumber(&entries, static_cast<uint64_t>(entry.record), 4);
    entries += entry.before;
    entries += entry.after;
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
      bytes.size() - kHeader < count * (4 + 2 * length)) {
    return false;
  }
  std::string_view entries = bytes.substr(kHeader, count * (4 + 2 * length));
  if (Checksum(bytes.substr(8, kChecksumAt - 8), entries) != NumberAt(bytes, kChecksumAt, 8)) {
    return false;
  }
  journal->record_length = static_cast<int>(length);
  journal->length_before = static_cast<long long>(NumberAt(bytes, 16, 8));
  journal->entries.clear();
  for (size_t at = 0; at < entries.size(); at += 4 + 2 * length) {
    int record = static_cast<int>(NumberAt(entries, at, 4));
    if (record < 1 || record > kHighestRecord) return false;
    journal->entries.push_back({record, std::string(entries.substr(at + 4, length)),
                                std::string(entries.substr(at + 4 + length, length))});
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

// Whether the file is in a state the save could have left: each sector's share of
// each record as it was or as the save writes it, and the file no shorter than
// before. A file put back from a copy, or changed since by other means, is not.
bool LeftByTheSave(const platform::RandomFile& file, const Journal& journal) {
  long long size = 0;
  if (!file.Size(&size).ok() || size < journal.length_before) return false;
  std::string now;
  for (const Entry& entry : journal.entries) {
    if (!file.Read(entry.record, &now).ok()) return false;
    long long start = OffsetOf(entry.record, journal.record_length);
    for (size_t at = 0; at < now.size();) {
      size_t piece = static_cast<size_t>(kSector - (start + static_cast<long long>(at)) % kSector);
      piece = std::min(piece, now.size() - at);
      std::string_view part = std::string_view(now).substr(at, piece);
      if (part != std::string_view(entry.before).substr(at, piece) &&
          part != std::string_view(entry.after).substr(at, piece)) {
        return false;
      }
      at += piece;
    }
  }
  return true;
}

// Writes the records, those whose numbers follow one another in one write.
template <typename Image>
platform::Status WriteRecords(platform::RandomFile& file, const std::vector<Entry>& entries,
                              Image image) {
  for (size_t first = 0; first < entries.size();) {
    size_t end = first + 1;
    std::string run = image(entries[first]);
    while (end < entries.size() && entries[end].record == entries[end - 1].record + 1) {
      run += image(entries[end++]);
    }
    platform::Status status = file.WriteRun(entries[first].record, run);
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
  std::vector<Entry> held;
  for (const Entry& entry : journal.entries) {
    if (OffsetOf(entry.record, journal.record_length) < journal.length_before)
      held.push_back(entry);
  }
  platform::Status status = CutTo(file, journal.length_before);
  if (status.ok()) {
    status = WriteRecords(file, held, [](const Entry& entry) { return entry.before; });
  }
  if (status.ok()) status = CutTo(file, journal.length_before);
  if (status.ok()) status = file.Flush();
  if (status.ok()) status = MarkSpent(journal_file);
  return status;
}

platform::Status OpenJournal(const std::string& data_path, platform::RandomFile* journal) {
  return journal->Open(SaveJournalPath(data_path), 1);
}

// Gives the journal the first free name NAME.SAV.set-aside, -2, -3, ..., never
// deleting it, and flushes the directory. *kept_as: that name.
platform::Status SetAside(const std::string& data_path, std::string* kept_as) {
  std::string host;
  platform::Status status = platform::ResolveDosPath(SaveJournalPath(data_path), &host);
  platform::Directory directory;
  if (status.ok()) status = directory.OpenAround(host);
  if (!status.ok()) return status;
  std::string name = host.substr(host.rfind('/') + 1);
  for (int n = 1; n <= kMostSetAside; ++n) {
    std::string aside = name + ".set-aside" + (n == 1 ? "" : "-" + std::to_string(n));
    bool taken = false;
    status = directory.Holds(aside, &taken);
    if (!status.ok()) return status;
    if (taken) continue;
    status = directory.Rename(name, aside);
    if (status.ok()) status = directory.Sync();
    *kept_as = aside;
    return status;
  }
  return platform::Status::Error("Cannot set aside " + SaveJournalPath(data_path) + ": " +
                                 std::to_string(kMostSetAside) + " are set aside already");
}

// Whether the sorted records lie side by side within one sector.
bool InOneSector(const std::vector<Entry>& entries, int record_length) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].record != entries[i - 1].record + 1) return false;
  }
  long long first = OffsetOf(entries.front().record, record_length);
  long long last = OffsetOf(entries.back().record, record_length) + record_length - 1;
  return first / kSector == last / kSector;
}

}  // namespace

std::string SaveJournalPath(std::string_view data_path) {
  return std::string(data_path) + ".SAV";
}

platform::Status SettleSaves(platform::RandomFile& file, SettledSaves* settled) {
  SettledSaves said;
  if (settled == nullptr) settled = &said;
  *settled = SettledSaves{};
  Journal journal;
  bool live = false;
  const std::string& path = file.dos_path();
  platform::Status status = ReadJournal(path, &journal, &live);
  if (!status.ok() || !live) return status;
  if (journal.record_length != file.record_length() || !LeftByTheSave(file, journal)) {
    std::string kept_as;
    status = SetAside(path, &kept_as);
    if (status.ok()) {
      settled->outcome = SettledSaves::Outcome::kSetAside;
      // Short enough for the two rows below a notice band.
      settled->told =
          "The journal " + SaveJournalPath(path) + " does not fit " + path +
          (journal.record_length != file.record_length() ? "'s record length" : " as it stands") +
          "; it is kept as " + kept_as + " and the file is used as it stands";
    }
    return status;
  }
  platform::RandomFile journal_file;
  status = OpenJournal(path, &journal_file);
  if (status.ok()) status = RollBack(file, journal, journal_file);
  if (status.ok()) {
    settled->outcome = SettledSaves::Outcome::kRolledBack;
    settled->told = "A save of " + path +
                    " that a station left half done was undone: its records are as they were "
                    "before it";
  }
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

  // One entry per record, in order; of two images of a record the later one counts.
  Journal journal;
  journal.record_length = length;
  for (const RecordImage& image : records)
    journal.entries.push_back({image.record, "", image.bytes});
  std::stable_sort(journal.entries.begin(), journal.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.record < b.record; });
  std::vector<Entry> once;
  for (Entry& entry : journal.entries) {
    if (!once.empty() && once.back().record == entry.record) once.pop_back();
    once.push_back(std::move(entry));
  }
  journal.entries = std::move(once);
  auto after = [](const Entry& entry) { return entry.after; };
  if (InOneSector(journal.entries, length)) {
    status = WriteRecords(file, journal.entries, after);
    if (status.ok()) status = file.Flush();
    return status;
  }

  status = file.Size(&journal.length_before);
  for (size_t i = 0; status.ok() && i < journal.entries.size(); ++i) {
    status = file.Read(journal.entries[i].record, &journal.entries[i].before);
  }
  platform::RandomFile journal_file;
  bool made = !platform::FileExists(SaveJournalPath(file.dos_path()));
  if (status.ok()) status = OpenJournal(file.dos_path(), &journal_file);
  if (status.ok()) status = journal_file.WriteRun(1, JournalBytes(journal));
  if (status.ok()) status = journal_file.Flush();
  // A journal the disk holds under no name would undo nothing.
  if (status.ok() && made) status = platform::FlushName(SaveJournalPath(file.dos_path()));
  if (!status.ok()) return status;

  status = WriteRecords(file, journal.entries, after);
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
  platform::RandomFile file;
  if (!file.OpenExisting(data_path, record_length).ok() || !LeftByTheSave(file, journal)) return {};
  std::vector<RecordImage> put_back;
  // Read as the file then reads: what lay past its old end as never written.
  for (const Entry& entry : journal.entries) put_back.push_back({entry.record, entry.before});
  return put_back;
}

}  // namespace data

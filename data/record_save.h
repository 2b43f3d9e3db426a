// Saves of several records of one random file, all or nothing: a station killed in
// the middle of one, or a machine whose power is cut, leaves every record of the
// save as it was or every record new, never some of each.
//
// One write is all or nothing only while it stays inside one 512-byte sector of the
// file: a kill can stop a longer one between pages, and a disk that loses its power
// keeps, loses or tears each sector that was not flushed on its own. A save whose
// records all lie in one sector is that one write, flushed. Any other save first
// puts the records as they were and as they will be into a journal of its own beside
// the file (the data file's name and ".SAV", "C:ZbCsht.Dat.SAV"), flushed, then
// writes the records, flushed, then marks the journal spent, flushed: the save is
// done (and said to be) only once the spent mark is on the disk. A save that fails on
// the way puts the old records back before it says so.
//
// A journal found live (a save cut short, which was never said to be done) is rolled
// back by the next save of the file, under the lock that save holds, and readers read
// the records as that rollback will leave them; but only onto a file in a state the
// save could have left, each record's share of each sector as it was or as the save
// wrote it. Beside a file put back from a copy, or changed by other means since, the
// journal is set aside as NAME.SAV.set-aside (then -2, -3, ...; never deleted) and
// the file is used as it stands. With flushes off (ZEB_SYNC=off) the same steps are
// taken without waiting for the disk: a kill still leaves the save whole, a power cut
// may not.
//
// Journal layout (all numbers little-endian):
//   bytes  0-7   "ZEBSAVE1" while a save is under way, "ZEBSAVE0" once it is over
//   bytes  8-11  record length L of the data file
//   bytes 12-15  number of records n
//   bytes 16-23  length of the data file, in bytes, before the save
//   bytes 24-31  FNV-1a (64 bits) of bytes 8-23 and of the n entries
//   then n entries of 4 + 2L bytes, by record number: the record number, the
//   record's bytes as they were (zeros for what lay past the end of the file), then
//   as the save writes them.
// A journal that is short or fails its checksum was cut short before its flush,
// before any record was touched: it is no journal, and the next save writes over it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "platform/status.h"

namespace data {

// One record of a save: its number (from 1) and all record_length bytes of it.
struct RecordImage {
  int record = 0;
  std::string bytes;
};

// The journal of the saves of the file at data_path (a DOS path).
std::string SaveJournalPath(std::string_view data_path);

// Writes the records into file (open for writing) all or nothing, and waits for the
// disk where flushes are on; first rolls back a save cut short. The caller holds
// the lock that keeps other stations' saves of the file out. On failure nothing of
// this save is left in the file (where even that cannot be written, the journal
// stays live and the next save puts the records back).
platform::Status SaveRecords(platform::RandomFile& file, std::span<const RecordImage> records);

// What a settling of a file's saves found and did.
struct SettledSaves {
  enum class Outcome { kNothing, kRolledBack, kSetAside };
  Outcome outcome = Outcome::kNothing;
  // For a person, naming the file: what was done, and for a journal set aside why
  // and under which name it is kept. Empty for kNothing.
  std::string told;
};

// Rolls back a save of the file that a station left half done (a live journal),
// or sets the journal aside, under the same lock. Nothing to do is no failure.
// *settled, when given, says which it was.
platform::Status SettleSaves(platform::RandomFile& file, SettledSaves* settled = nullptr);

// For a reader, who holds no lock: the records a live journal beside the file at
// data_path will put back, as they will read then. Empty where there is none (no
// journal, a spent or cut-short one, one of another record length, one that will be
// set aside).
std::vector<RecordImage> RecordsPutBack(const std::string& data_path, int record_length);

}  // namespace data

/*
 * Walks the file table and compares the bytes on disk with the capacity each entry allows. A data
 * file with content gets the full or nearly full message when one is due; an empty or absent one
 * goes on to the presence test instead. Both tests and the message titles read the state's file
 * table, so it is emptied and reloaded before the walk. Each message holds the screen until the
 * user answers, then the next entry follows.
 */
#include "menu/capacity_check.h"

#include <array>
#include <cctype>
#include <string>

#include "base/bcd_real.h"
#include "platform/files/files.h"
#include "platform/terminal/console.h"
#include "services/text.h"
#include "startup/file_table.h"
#include "startup/startup.h"
#include "toolkit/field_editor.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

namespace menu {
namespace {

using base::BcdReal;

// Entries count from 1, so kRemedies needs a text at every index up to this number; its index 0
// only fills the gap.
constexpr int kMeasuredEntries = 10;

// What the user can do about a full file, by entry number.
const std::array<const char*, 11> kRemedies = {
    "",
    "Delete Customers Within Your Customer Maintenance",
    "Journalize Your Pick Ups",
    "Static File - Ignore This Error",
    "Print & Update Your Daily Transactions",
    "Print & Erase Your Transaction Summary",
    "Reinitialize Pick-Up Journal",
    "Journalize Your Pick Ups",
    "Roll Billing Cycle Totals",
    "Update Your A/R Postings",
    "Print Your Cash Control Report",
};

BcdReal SizeOf(const std::string& path) {
  return BcdReal(path.empty() ? 0 : platform::FileSize(path));
}

void ShowRemedy(int entry) {
  std::string remedy = kRemedies[entry];
  toolkit::PrintAt(21, 1, "SOLUTION: " + remedy);
  toolkit::PrintAt(22, 1, "        : See Your System Guide ");
}

// False when the data file is empty (or missing); shows the full or nearly full
// message when one is due.
bool MeasureFile(const startup::ProgramState& state, int entry, const data::FileLocation& file) {
  // Capacity in bytes is records times record length: 1000 records of 128 bytes give 128000, and
  // the warning then starts at 119040.
  BcdReal capacity = BcdReal::Parse(state.file_table[startup::kFileCapacity][entry]) *
                     BcdReal::Parse(state.file_table[startup::kRecordLengthItem][entry]);
  BcdReal warning = capacity * BcdReal::Parse(".93");
  BcdReal size = SizeOf(file.data_path);
  // The data file alone decides this return. Index and map sizes are added afterwards, so they
  // cannot make an empty data file look filled.
  if (size.IsZero()) return false;
  if (BcdReal::Parse(state.file_table[startup::kIndexSettingItem][entry]) > BcdReal(0LL)) {
    size += SizeOf(file.index_path) + SizeOf(file.map_path);
  }
  const std::string& title = state.file_table[startup::kFileTitle][entry];
  if (size >= capacity) {
    platform::ConsoleWrite(state.bell_text);
    toolkit::ClearToEnd(16, 1);
    toolkit::SetColor(toolkit::Color::kBlinkingBrightGreen);
    toolkit::PrintAt(20, 1, " PROBLEM: " + title + " IS COMPLETELY FULL ");
    toolkit::SetColor(toolkit::Color::kBright);
    ShowRemedy(entry);
    toolkit::WaitEsc();
    toolkit::ClearToEnd(20, 1);
  } else if (size >= warning) {
    platform::ConsoleWrite(state.bell_text);
    toolkit::ClearToEnd(16, 1);
    // The share includes the index and map files when they were added above: 122880 of 128000
    // bytes gives 96.
    std::string percent = " " + (size / capacity * BcdReal(100LL)).ToText();
    toolkit::SetColor(toolkit::Color::kBlinkingBrightGreen);
    toolkit::PrintAt(20, 2, " PROBLEM: " + title + " IS " + percent + "% FULL");
    toolkit::SetColor(toolkit::Color::kBright);
    ShowRemedy(entry);
    toolkit::ShowStatus("Press  <Exit> ");
    toolkit::InputField(18, 24, "K", 1, 0, {.key_tables = "1"});
    toolkit::ClearToEnd(20, 1);
  }
  // True even after a message: the data file has content, so RunCapacityCheck skips the presence
  // test.
  return true;
}

// False, with the file's title, when a master file or one of its index files is missing.
bool CheckPresent(const startup::ProgramState& state, int entry, const data::FileLocation& file,
                  std::string& title) {
  // Only paths ending in MAS, in upper or lower case, are tested for presence; for other files an
  // absence brings no message.
  std::string upper = services::UpperCase(file.data_path);
  if (upper.size() < 3 || upper.compare(upper.size() - 3, 3, "MAS") != 0) return true;
  title = state.file_table[startup::kFileTitle][entry];
  if (!platform::FileExists(file.data_path)) return false;
  if (BcdReal::Parse(state.file_table[startup::kIndexSettingItem][entry]) >= BcdReal(1LL) &&
      (!platform::FileExists(file.index_path) || !platform::FileExists(file.map_path))) {
    return false;
  }
  title.clear();
  return true;
}

}  // namespace

void RunCapacityCheck(startup::ProgramState& state) {
  // Emptying every item first keeps values of the earlier table from surviving where the reload
  // sets none.
  for (auto& item : state.file_table) item.fill("");
  startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/true, state.file_table);
  startup::ClearDataFilesFromLog(data::store::kFileTableFile, state.file_table);
  toolkit::ShowStatus("");
  for (int entry = 1; entry <= kMeasuredEntries; ++entry) {
    // With a record length of zero the capacity would be zero too, and a file with content would
    // be reported as full.
    if (BcdReal::Parse(state.file_table[startup::kRecordLengthItem][entry]) < BcdReal(1LL))
      continue;
    data::FileLocation file = startup::ResolveFile(state.file_table, entry);
    if (MeasureFile(state, entry, file)) continue;
    std::string title;
    if (CheckPresent(state, entry, file, title)) continue;
    toolkit::ClearToEnd(1, 1);
    toolkit::PrintAt(10, 1,
                     " PROBLEM: " + title + " NOT ON DRIVE " +
                         state.file_table[startup::kDataDrive][entry] + ":");
    toolkit::PrintAt(12, 1, "SOLUTION: See Your System Guide On Initializing or Restoring Backup");
    toolkit::WaitEsc();
  }
}

}  // namespace menu

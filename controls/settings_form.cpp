/*
 * Turns lines of a settings file into an entry form and the user's entries back into lines.
 * RunSettingsForm fills a grid through ShownValue, warns about lines that Readable rejects, and
 * runs the grid until FirstRefused finds nothing out of range. StoredValue then decides for each
 * row between the line as read and the cell as left, and the results go back through
 * FormLines::SetLine. The form neither locks nor writes the file itself: BeginSettingsEdit,
 * ShowUnreadable and ShowNotSaved serve the code around it.
 */
#include "controls/settings_form.h"

#include <algorithm>
#include <vector>

#include "base/bcd_real.h"
#include "controls/control_locks.h"
#include "controls/control_settings.h"
#include "data/settings_file.h"
#include "platform/files/dos_path.h"
#include "services/text.h"
#include "toolkit/format.h"
#include "toolkit/messages.h"

namespace controls {
namespace {

using toolkit::GridLayout;
using toolkit::GridStyle;
using toolkit::GridWindow;

const char kEditHint[] = "Edit Any Settings, then press <Esc>";
const char kInvalidRange[] = "* Invalid Range *";
// Esc, Enter, the arrows and Tab, PgUp, PgDn end the form; no printable key does.
const char kFormKeys[] = "10040070";
// A cell that begins with 01h cannot be edited.
const char kFixedCell[] = "\x01                         ";

const char kCannotRead[] = " * Cannot Read ";
const char kCannotWrite[] = " * Cannot Write ";
const char kNotSaved[] = " - Not Saved * ";
// The notice band is 80 wide; its text keeps a blank on either side.
constexpr size_t kNoticeWidth = 78;

// Returns the first failing check in the order of form.checks, or null when all hold. Both bounds
// are allowed values. The pointer leads into the form's own checks, so it is good only as long as
// they are.
const RangeCheck* FirstRefused(const SettingsForm& form, const std::vector<std::string>& stored) {
  for (const RangeCheck& check : form.checks) {
    // Check rows count from 1, as grid rows do, while stored counts from 0; row 1 is stored[0].
    base::BcdReal value = base::BcdReal::Parse(stored[static_cast<size_t>(check.row - 1)]);
    if (value < check.low || value > check.high) return &check;
  }
  return nullptr;
}

// The screen columns a number field takes: its digits, a point and the decimals when
// it has them, and a column for the sign unless it is a positive type ("P...").
int FieldWidth(const toolkit::CellFormat& format) {
  // With length 5 and 2 decimals this gives 5 + 2 + 1 = 8 columns; a type not starting with 'P'
  // takes a ninth for the sign.
  int width = format.length + (format.decimals > 0 ? format.decimals + 1 : 0);
  return format.type.starts_with('P') ? width : width + 1;
}

// "2", "13-25": a run of lines.
std::string LineRun(int first, int last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// A notice whose fixed text stays as it is, the reason below it.
void ShowFailure(const std::string& notice, const platform::Status& why) {
  toolkit::ShowNotice(notice);
  toolkit::ShowHint(why.message());
  toolkit::WaitEsc();
}

}  // namespace

// The status tells whether the attempt to lock worked, granted whether the lock was obtained; each
// failure has its own message. After true the lock is still held, and releasing it is up to the
// caller.
bool BeginSettingsEdit(const std::string& path, const char* locked_message) {
  bool granted = false;
  platform::Status locked = LockSettingsFile(path, &granted);
  if (!locked.ok()) {
    ShowProblem(locked.message());
  } else if (!granted) {
    toolkit::MessageWaitEsc(locked_message);
  }
  return locked.ok() && granted;
}

void ShowUnreadable(const std::string& path, const platform::Status& why) {
  ShowFailure(kCannotRead + platform::ShownPath(path) + " * ", why);
}

void ShowNotSaved(const std::string& path, const platform::Status& why) {
  ShowFailure(kCannotWrite + platform::ShownPath(path) + kNotSaved, why);
}

std::string ShownValue(const FormRow& row, const std::string& line) {
  std::string text = line;
  switch (row.shown) {
    case ShownAs::kText:
      return toolkit::FormatLeft(toolkit::kFormatText, row.format.length, 0, line);
    case ShownAs::kNumber:
      return toolkit::FormatRight(toolkit::kFormatNumberText, row.format.length, 0, line);
    case ShownAs::kAsStored:
      // Cuts as well as pads: in a field 4 wide, "12" gains two blanks and "123456" becomes
      // "1234". StoredValue keeps the full line unless the cell is edited.
      text.resize(static_cast<size_t>(FieldWidth(row.format)), ' ');
      return text;
    case ShownAs::kYesNo:
      return data::YesNoShown(data::IntegerValue(line));
    case ShownAs::kHeading:
      return kFixedCell;
  }
  return text;
}

bool Readable(const FormRow& row, std::string_view line) {
  // Without the cast, bytes from 80h up would be negative where char is signed and would count as
  // control characters.
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
  if (std::any_of(line.begin(), line.end(), control)) return false;
  // Nothing at all reads as 0, as a line never written does.
  bool empty = services::TrimBlanks(line).empty();
  switch (row.shown) {
    case ShownAs::kYesNo:
      return empty || data::HoldsInteger(line);
    case ShownAs::kNumber:
    case ShownAs::kAsStored:
      return empty || data::HoldsNumber(line);
    case ShownAs::kText:
    case ShownAs::kHeading:
      return true;
  }
  return true;
}

std::string StoredValue(const FormRow& row, const std::string& line, const std::string& cell,
                        bool edited) {
  // Must come before the yes/no case: the cell of an unreadable line is blank, and converting that
  // blank would overwrite what the file holds.
  if (!edited && !Readable(row, line)) return line;
  // Taken from the cell even when it was not edited, so every readable answer is stored in its
  // normal form.
  if (row.shown == ShownAs::kYesNo) return data::IntegerLine(data::YesNoStored(cell));
  return edited ? cell : line;
}

std::vector<int> UnreadableLines(const SettingsForm& form, const FormLines& lines) {
  std::vector<int> unreadable;
  for (const FormRow& row : form.rows) {
    if (row.shown == ShownAs::kHeading) continue;
    if (lines.Missing(row.line) || !Readable(row, lines.Line(row.line))) {
      unreadable.push_back(lines.FileLine(row.line));
    }
  }
  // Rows may name lines in any order or share one. Sorting puts equal numbers side by side, which
  // std::unique needs, and gives UnreadableLinesNotice the ascending order it needs to find runs.
  std::sort(unreadable.begin(), unreadable.end());
  unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
  return unreadable;
}

std::string UnreadableLinesNotice(const std::string& path, const std::vector<int>& file_lines) {
  std::vector<std::string> runs;
  // Each pass takes one run of consecutive numbers: 2, 13, 14, 15 gives "2" and then "13-15".
  for (size_t i = 0; i < file_lines.size();) {
    size_t j = i;
    while (j + 1 < file_lines.size() && file_lines[j + 1] == file_lines[j] + 1) ++j;
    runs.push_back(LineRun(file_lines[i], file_lines[j]));
    i = j + 1;
  }
  // The wording follows the number of lines, not of runs: the single run "13-25" still reads
  // "Lines".
  std::string start = kCannotRead + std::string(file_lines.size() == 1 ? "Line " : "Lines ");
  std::string end = " of " + platform::ShownPath(path) + " * ";
  std::string listed;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string next = listed + (i == 0 ? "" : ", ") + runs[i];
    bool last = i + 1 == runs.size();
    // Every run but the last must leave room for ", ..." after it. So when a later run does not
    // fit, the dots can be added to what is already listed without passing the width.
    if ((start + next + (last ? "" : ", ...") + end).size() > kNoticeWidth) {
      listed += i == 0 ? "..." : ", ...";
      break;
    }
    listed = next;
  }
  return start + listed + end;
}

void RunSettingsForm(const SettingsForm& form, FormLines& lines) {
  int n = static_cast<int>(form.rows.size());
  std::vector<toolkit::CellFormat> formats;
  // One format per row, in row order, because the grid looks formats up by row.
  for (const FormRow& row : form.rows) formats.push_back(row.format);
  GridWindow window({
      .layout = GridLayout::kLabels,
      .style = GridStyle::kSingleReverse,
      .line_row = form.line_row,
      .left = form.left,
      .spacing = 1,
      .last_row = n,
      .key_tables = kFormKeys,
      .formats_by = toolkit::FormatsBy::kRow,
      .formats = formats,
  });
  // Grid row 0 holds the headings, so form row r is grid row r and form.rows[r - 1].
  window.text(0, 0) = form.heading;
  window.text(0, 1) = form.title;
  std::vector<std::string> read;
  for (int r = 1; r <= n; ++r) {
    const FormRow& row = form.rows[static_cast<size_t>(r - 1)];
    // A heading has no line to ask for, but still adds an empty entry so that read stays in step
    // with the rows.
    read.push_back(row.shown == ShownAs::kHeading ? "" : lines.Line(row.line));
    window.text(r, 0) = row.label;
    // A line that could not be read shows blank: no value the user could take for it.
    window.text(r, 1) = Readable(row, read.back()) ? ShownValue(row, read.back())
                                                   : std::string(ShownValue(row, "").size(), ' ');
  }
  std::vector<int> unreadable = UnreadableLines(form, lines);
  // The notice is built only for a list with something in it; an empty one would name no lines.
  if (!unreadable.empty()) {
    toolkit::NoticeWaitEsc(UnreadableLinesNotice(lines.Path(), unreadable));
  }

  std::vector<std::string> stored(static_cast<size_t>(n));
  for (;;) {
    toolkit::ShowNotice("");
    toolkit::ShowStatus(kEditHint);
    toolkit::RunGrid(window, toolkit::RunMode::kEdit);
    // Worked out afresh from read on each pass, so a corrected entry replaces the refused one and
    // untouched rows still give their original line.
    for (int r = 1; r <= n; ++r) {
      stored[static_cast<size_t>(r - 1)] =
          StoredValue(form.rows[static_cast<size_t>(r - 1)], read[static_cast<size_t>(r - 1)],
                      window.text(r, 1), window.edited.contains({r, 1}));
    }
    const RangeCheck* refused = FirstRefused(form, stored);
    if (refused == nullptr) break;
    toolkit::NoticeWaitEsc(kInvalidRange);
    // Puts the grid back on the refused row before it runs again.
    window.row = refused->row;
  }
  // Reached only once all checks hold, so lines is never left with part of a refused form.
  for (int r = 1; r <= n; ++r) {
    const FormRow& row = form.rows[static_cast<size_t>(r - 1)];
    if (row.shown != ShownAs::kHeading) lines.SetLine(row.line, stored[static_cast<size_t>(r - 1)]);
  }
}

}  // namespace controls

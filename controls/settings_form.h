// Settings forms: the entry forms of the A/R control and retail control screens.
// Each row shows one line of a settings file beside its label; the user edits any
// of them and leaves with any key that ends the form (there is no cancel). A value
// outside its range is refused with "* Invalid Range *" and the form runs again on
// that row, until every value holds; only then is anything stored.
//
// What a row stores: a value the user typed into its cell as the form holds it
// (retyping the value shown counts), a yes/no answer always as 0 (yes) or -1 (no),
// so that a stored 5 shown as "Y" goes back as 0; a value the user left alone as
// the line was read. A value the form shows cut or trimmed to its field (a stored
// "120" in a two-digit field, a message with leading blanks) therefore survives a
// visit untouched.
//
// A line that could not be read (the file ended before it, or it holds what its
// row cannot show: no number where one belongs, control characters in a text) is
// named before the form opens. A line the file lacks shows as a missing line
// reads (0, "Y", empty); one it holds but the row cannot show shows blank and,
// unless the user types a new value, goes back exactly as it was read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "toolkit/grid.h"

namespace controls {

// How a row shows its line.
enum class ShownAs {
  kText,      // left-justified and blank-padded to the field's length
  kNumber,    // right-justified to the field's length; "0" when its value is 0
  kAsStored,  // the line as it stands, cut or blank-padded to the field's width
  kYesNo,     // "N" for an integer -1, "Y" for anything else
  kHeading,   // no value: a fixed text that cannot be edited and is not stored
};

struct FormRow {
  const char* label;
  toolkit::CellFormat format;
  ShownAs shown;
  int line;  // the line of the settings file the row shows (none for a heading)
};

// The value of a row must lie within low .. high before the form can be left.
struct RangeCheck {
  int row;
  int low;
  int high;
};

struct SettingsForm {
  int line_row;  // screen row of the frame line above the first row
  int left;      // screen column of the values
  // The label column's heading; its length is the width of the labels.
  std::string heading;
  // The title over the values; its length is the width of the value column.
  std::string title;
  std::span<const FormRow> rows;
  std::span<const RangeCheck> checks;
};

// The lines of one settings file as a form sees them: the A/R control file whole,
// or one station's block of the retail control file, by the numbers the rows give.
class FormLines {
 public:
  virtual ~FormLines() = default;
  // The file's path, as messages name it.
  virtual const std::string& Path() const = 0;
  virtual const std::string& Line(int line) const = 0;
  virtual void SetLine(int line, std::string value) = 0;
  // The number of the line in the whole file.
  virtual int FileLine(int line) const = 0;
  // True for a line the file ended before although it should have held it.
  virtual bool Missing(int line) const = 0;
};

// Shows the lines the rows name, saying first which of them could not be read,
// runs the form until every check holds, and stores each row's value.
void RunSettingsForm(const SettingsForm& form, FormLines& lines);

// Locks a settings file for an edit (control_locks.h). When that is refused, says
// so with locked_message, or with the failure when the file cannot be locked at
// all, waits until the user has seen it and returns false with nothing held.
bool BeginSettingsEdit(const std::string& path, const char* locked_message);

// Tell the user that a settings file could not be read (nothing was changed) or
// written (nothing was saved), with the reason the system gave below the notice,
// and wait until the user has seen it.
void ShowUnreadable(const std::string& path, const platform::Status& why);
void ShowNotSaved(const std::string& path, const platform::Status& why);

// The text a row shows for its line.
std::string ShownValue(const FormRow& row, const std::string& line);
// Whether a row can show its line: a yes/no row needs an integer, a number row a
// number (or nothing, which is 0, for either), and no row takes control characters.
bool Readable(const FormRow& row, std::string_view line);
// What a row stores: from the line as read, the cell as the user left it, and
// whether the user typed into the cell.
std::string StoredValue(const FormRow& row, const std::string& line, const std::string& cell,
                        bool edited);
// The numbers in the file of the form's lines that could not be read, ascending.
std::vector<int> UnreadableLines(const SettingsForm& form, const FormLines& lines);
// The notice that names them: " * Cannot Read Lines 2, 13-25 of C:ZbArct.Ctl * ",
// with as many of them as fit the notice band and "..." for the rest.
std::string UnreadableLinesNotice(const std::string& path, const std::vector<int>& file_lines);

}  // namespace controls

// Settings forms: the entry forms of the A/R control and retail control screens.
// Each row shows one line of a settings file beside its label; the user edits any
// of them and leaves with any key that ends the form (there is no cancel). A value
// outside its range is refused with "* Invalid Range *" and the form runs again on
// that row, until every value holds; only then is anything stored.
//
// What a row stores: a yes/no answer always as 0 (yes) or -1 (no), so that a
// stored 5 shown as "Y" goes back as 0; any other value as the form holds it when
// the user changed it, and otherwise the line exactly as it was read. A value the
// form shows cut or trimmed to its field (a stored "120" in a two-digit field, a
// message with leading blanks) therefore survives a visit untouched.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "toolkit/grid.h"

namespace controls {

// How a row shows its line.
enum class ShownAs {
  kText,      // left-justified and blank-padded to the field's length
  kNumber,    // right-justified to the field's length; "0" when its value is 0
  kAsStored,  // the line as it stands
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

using LineReader = std::function<const std::string&(int line)>;
using LineWriter = std::function<void(int line, std::string value)>;

// Shows the lines the rows name, runs the form until every check holds, and
// stores each row's value through store.
void RunSettingsForm(const SettingsForm& form, const LineReader& read, const LineWriter& store);

// Tell the user that a settings file could not be read (nothing was changed) or
// written (nothing was saved), and wait until the user has seen it.
void ShowUnreadable(const std::string& path);
void ShowNotSaved(const std::string& path);

// The text a row shows for its line.
std::string ShownValue(const FormRow& row, const std::string& line);
// What a row stores: from the line as read and the cell as the user left it.
std::string StoredValue(const FormRow& row, const std::string& line, const std::string& cell);

}  // namespace controls

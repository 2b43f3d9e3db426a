// Field entry: every keystroke of the suite is read here. InputField shows a
// template of underscores at a screen position, accepts only the characters its
// field type allows, echoes them, and ends with the entered value or, when a key of
// an enabled key table (keys.h) is pressed while the field is still empty, with
// that key's name; it returns which (Entry).
//
// Field types:
//   "A"        any character from blank to "}"; template and full at length
//   "L"        "Y" or "N" in either case, kept in upper case; template of one
//   "K"        nothing but table keys; template of one; never full
//   "D"        a date of six digits MMDDYY shown as __/__/__; full at 6, and Enter
//              is refused until then
//   "PI"       digits; template and full at length
//   "I"        digits and a leading "-"; template and full at length + 1
//   "PF", "PR" digits and one "."; template length, then "." and decimals more
//              when decimals > 0; full at length + decimals + 1
//   "F", "R"   digits, a leading "-" and one "."; template length + 1, then "." and
//              decimals more when decimals > 0; full at length + decimals + 2
// Numbers take at most length digits before the point and decimals after it. A key
// that does not fit is dropped without a sound. Once a character is typed, table
// keys are ordinary characters and extended keys are ignored; with no key tables
// enabled extended keys are always ignored. Backspace takes back the last
// character, Enter ends the field, and unless told otherwise a full field ends by
// itself.
//
// Nothing of a field outlives its call: its options are arguments, its result is
// returned. The current colour is bright afterwards. A field asked for on row 24
// goes on row 25, so row 24 never holds a field. The editor keeps at most 66
// characters.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// How a field ended.
struct Entry {
  // The characters entered (a date without slashes, a number as typed); "" for
  // Enter on an empty field, and when a table key ended the field.
  std::string text = "";
  // The name of the table key that ended the field ("ESC", "PGDN"); "" when Enter
  // or a full field ended it.
  std::string key = "";
  // The row the field stood on: 25 when 24 was asked for.
  int row = 0;
};

// How a field is edited beyond its type and size; the defaults suit most fields.
struct FieldOptions {
  // Key tables enabled while the field is empty, one character per table from 1:
  // any character but "0" enables its table (keys.h). "" enables none.
  std::string key_tables = "";
  // A full field ends by itself; false: it waits for Enter.
  bool auto_exit = true;
  // Typed characters are shown, and the value again in its field's layout at the
  // end; false for a password, whose underscores stay.
  bool echo = true;
};

// Edits one field at column col, row row (column first).
Entry InputField(int col, int row, std::string_view type, int length, int decimals,
                 const FieldOptions& options = {});
// InputField with a keystroke already typed: the first character of pending, if
// any, is taken as the field's first key (a grid cell's edit begins with the key
// that started it). It is looked up in the key tables like a typed key.
Entry EditField(int col, int row, std::string_view type, int length, int decimals,
                std::string_view pending, const FieldOptions& options = {});

}  // namespace toolkit

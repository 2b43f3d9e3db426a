// Field entry: every keystroke of the suite is read here. EditField shows a
// template of underscores at a screen position, accepts only the characters its
// field type allows, echoes them, and ends with the entered value or, when a key of
// an enabled key table (keys.h) is pressed while the field is still empty, with
// that key's name. Either way the result is in EntryText.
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
// keys are ordinary characters and extended keys are ignored; with an empty
// KeyTableMask extended keys are always ignored. Backspace takes back the last
// character, Enter ends the field, and with AutoExit a full field ends by itself.
//
// After every field: KeyTableMask is "", AutoExit and NormalStyle are true again,
// and the current colour is bright. A field asked for on row 24 goes on row 25, so
// row 24 never holds a field. The editor keeps at most 66 characters.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The value of the last field: the key name that ended it, or the characters typed
// (a date without slashes, a number as typed; "" for Enter on an empty field).
// Before EditField, its first character, if any, is taken as the first keystroke.
extern std::string EntryText;
// One-shot: false for the next field only, which then does not end when full.
extern bool AutoExit;
// One-shot: false for the next field only: typed characters are not echoed and the
// value is not shown again at the end (password fields); frames drawn with it
// false keep the caller's colour.
extern bool NormalStyle;

// Edits one field at column col, row row (column first). After Enter or a full
// field the value is shown again in its field's layout unless NormalStyle was
// false. Returns the row the field was placed on (25 for 24).
int EditField(int col, int row, std::string_view type, int length, int decimals);
// EditField with EntryText cleared first, so no leftover text is taken as input.
int InputField(int col, int row, std::string_view type, int length, int decimals);

}  // namespace toolkit

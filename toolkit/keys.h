// Key tables: how a keystroke becomes a key name such as "ESC" or "PGDN".
//
// The field editor turns every keystroke into a code text: an ordinary key is the
// decimal value of its character ("13" Enter, "27" Esc, "65" the letter A); an
// extended key is "0" followed by its decimal scan code ("072" Up, "081" PgDn). A
// code text is extended when it is exactly 3 characters long and starts with "0".
//
// While a field is still empty, its keystroke is looked up in the key tables the
// field enables with a mask text (FieldOptions::key_tables): the character at
// position t (from 1) enables table t unless it is "0"; positions past the end are
// off. A key found there ends the field with its name. So the meaning of a key is
// set by the key file and the mask, never by the code of a screen.
//
// Within a table, entries are ordered by their code texts right-aligned in 3
// characters with blanks, compared byte by byte: "  9" < " 27" < "072" < "130".
// Lookups use that order (binary search); the loader puts each table into it, so a
// key file written by hand in another order still works.
//
// Key file "ZB3.MAS": sequential text items (comma or line end between items):
//   T                               number of tables
//   size(1) ... size(T)             entry count of each table
//   code, name                      the entries of table 1, then table 2, ... table T
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace toolkit {

struct KeyEntry {
  std::string code;  // key code text, as in the file ("27", "072")
  std::string name;  // key name ("ESC", "UP")
};

// The tables of a program run: loaded once from the station's key file at start
// (into the toolkit's state, toolkit/toolkit_state.h), the same for every field of
// the run.
struct KeyTables {
  // KeyTableCount: number of tables loaded; tables are numbered 1 .. count.
  int count = 0;
  // KeyTableSize[t]: entries of table t, for t = 0 .. count + 1 (0 and the last are
  // always 0).
  std::vector<int> sizes;
  // KeyTable[t][e]: entry e (from 1) of table t; index 0 and the ends are empty.
  std::vector<std::vector<KeyEntry>> entries;
};

// Reads the key file into the tables in use, whole, and takes it out of the station's
// network log afterwards. A missing or damaged file ends the program with one
// message naming the file.
void LoadKeyTables(std::string_view file_name);
// The same for the text of a key file already in the reader (file_name names it in
// the messages), without the network log.
void ReadKeyTables(std::string_view file_name, platform::TextReader& reader);

// Looks code up in the tables mask enables, in table order; the first match wins. A
// mask that enables a table above KeyTableCount ends the program.
bool TranslateKey(std::string_view mask, std::string_view code, std::string& name);

// Looks code up in one table. name is "" unless found. A table above
// KeyTableCount ends the program with " TABLE STRING REFERS TO UNDEFINED TABLE".
bool LookupKeyTable(std::string_view code, std::string& name, int table);

// The text of a key file holding these tables (CR LF lines), tables[0] being table
// 1. The tables a new store starts with are data::store::kDefaultKeys.
std::string KeyFileText(const std::vector<std::vector<KeyEntry>>& tables);

}  // namespace toolkit

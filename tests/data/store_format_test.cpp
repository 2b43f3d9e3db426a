/*
 * Checks that three accounts of the keyboard tables agree: the table in docs/keys.md, the list
 * kDefaultKeys, and what the toolkit holds after loading the default key file. Each source is
 * turned into rows of table, code and name, and whole vectors are compared, so a changed order
 * fails just as a missing key does. The first test reads the document; the second writes the
 * default text into a temporary store and reads the result from the toolkit's shared state.
 */
#include "data/store_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_store.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit_state.h"

namespace {

using Row = std::tuple<int, std::string, std::string>;  // table, code, name

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" `");
  // A cell of nothing but spaces and backticks ends here; going on would call substr with npos,
  // which throws.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" `") - first + 1);
}

// The rows of the first table under "## Tables" in docs/keys.md ("| Code | Key |
// Name | Table | ... |"); a row whose code is "-" names an empty table, kept in
// *empty.
std::vector<Row> DocumentedKeys(std::set<int>* empty) {
  std::ifstream file(std::string(ZEB_SOURCE_DIR) + "/docs/keys.md");
  std::string line;
  // Stops just past the heading. Without the heading, or without the file, this reads to the end
  // and no rows come back.
  while (std::getline(file, line) && line != "## Tables") {
  }
  std::vector<Row> rows;
  int header_lines = 0;
  while (std::getline(file, line)) {
    // Blank lines are passed over only before the table starts; after its first line a blank one
    // ends it.
    if (line.empty() && header_lines == 0) continue;
    if (line.empty() || line[0] != '|') break;
    if (header_lines < 2) {  // the column names and the line under them
      ++header_lines;
      continue;
    }
    std::vector<std::string> cells;
    // Dropping the leading bar makes the code cells[0], the name cells[2] and the table number
    // cells[3].
    std::istringstream columns(line.substr(1));
    std::string cell;
    while (std::getline(columns, cell, '|')) cells.push_back(Trimmed(cell));
    if (cells.size() < 4) {
      ADD_FAILURE() << "a row of the key table has no table column: " << line;
      continue;
    }
    int table = std::stoi(cells[3]);
    if (cells[0] == "-") {
      empty->insert(table);
    } else {
      rows.emplace_back(table, cells[0], cells[2]);
    }
  }
  return rows;
}

TEST(StoreFormat, KeyDocumentListsTheDefaultKeyTablesRowForRow) {
  std::set<int> empty;
  std::vector<Row> documented = DocumentedKeys(&empty);
  std::vector<Row> listed;
  std::set<int> used;
  for (const data::store::DefaultKey& key : data::store::kDefaultKeys) {
    listed.emplace_back(key.table, key.code, key.name);
    used.insert(key.table);
  }
  EXPECT_EQ(documented, listed) << "docs/keys.md and data/store_format.h list different keys";
  for (int table = 1; table <= data::store::kDefaultKeyTableCount; ++table) {
    // A set counts a table as 0 or 1, so a sum of 0 means neither source mentions it and a product
    // of 1 means both do.
    EXPECT_NE(used.count(table) + empty.count(table), 0u)
        << "docs/keys.md says nothing of table " << table;
    EXPECT_EQ(used.count(table) * empty.count(table), 0u)
        << "docs/keys.md calls table " << table << " empty, but it has keys";
  }
  for (int table : empty)
    EXPECT_LE(table, data::store::kDefaultKeyTableCount) << "an empty table past the last";
}

// The key file of a new store loads as the tables above, each in the order listed,
// which is the lookup order the documentation promises.
TEST(StoreFormat, DefaultKeyFileLoadsAsTheListedTablesInTheirOrder) {
  testing_support::TempStore store;
  store.Write(data::store::kKeyFile, data::store::DefaultKeyFileText());
  toolkit::LoadKeyTables(data::store::kKeyFile);
  const toolkit::KeyTables& tables = toolkit::Toolkit().key_tables;
  ASSERT_EQ(tables.count, data::store::kDefaultKeyTableCount);
  std::vector<Row> loaded;
  for (int table = 1; table <= tables.count; ++table) {
    // Tables and their entries are both counted from 1 here, up to and including the stored count.
    for (int entry = 1; entry <= tables.sizes[table]; ++entry) {
      const toolkit::KeyEntry& key = tables.entries[table][entry];
      loaded.emplace_back(table, key.code, key.name);
    }
  }
  std::vector<Row> listed;
  for (const data::store::DefaultKey& key : data::store::kDefaultKeys) {
    listed.emplace_back(key.table, key.code, key.name);
  }
  EXPECT_EQ(loaded, listed);
}

}  // namespace

/*
 * Groups the flat list of default keys by table and renders the tables as key file text.
 */
#include "data/store_format.h"

#include <vector>

#include "toolkit/keys.h"

namespace data::store {

std::string DefaultKeyFileText() {
  std::vector<std::vector<toolkit::KeyEntry>> tables(kDefaultKeyTableCount);
  // Table numbers start at 1, vector positions at 0: the row for "UP" in table 7 goes to
  // tables[6].
  for (const DefaultKey& key : kDefaultKeys) tables[key.table - 1].push_back({key.code, key.name});
  return toolkit::KeyFileText(tables);
}

}  // namespace data::store

/*
 * Passes each call to one IndexFile, whose open map file carries the exclusive lock from Take
 * until Release.
 */
#include "data/indexkit/hold.h"

namespace data::indexkit {

int IndexHold::Take(std::string_view index_path) {
  return file_.OpenForRepair(index_path);
}

int IndexHold::ReadFiles(std::string* index_bytes, std::string* map_bytes) {
  return file_.ReadWholeFiles(index_bytes, map_bytes);
}

void IndexHold::Release() {
  file_.Close();
}

}  // namespace data::indexkit

// New, empty indexes: the map file and the index file as they are when an index is
// made (the store set-up and the administrator's tool use this).
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace data::indexkit {

// The bytes of a new index's map file (the 128-byte header) and index file (node 1
// with the end marker alone). The arguments must satisfy CheckIndexShape.
std::string NewMapFileBytes(int key_length, int key_count, char key_type);
std::string NewIndexFileBytes(int key_length, int key_count, char key_type);

// Writes a new, empty index at the index path (DOS path) and its map file beside it,
// replacing whatever files were there; a journal left beside them goes. Key type "A" for text keys,
// "I" for integer.
platform::Status CreateIndex(std::string_view index_path, int key_length, int key_count,
                             char key_type);

}  // namespace data::indexkit

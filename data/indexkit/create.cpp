/*
 * Builds the bytes of an empty index in memory, then puts them on disk as an index file and its
 * map file. Both byte builders start from NewMapHeader, so the node's entry size agrees with the
 * stored header. CreateIndex makes its shape and path checks before it removes or writes a file;
 * after that, the first failure stops the remaining steps and is returned.
 */
#include "data/indexkit/create.h"

#include <strings.h>

#include "data/indexkit/index_file.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/node.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"

namespace data::indexkit {

std::string NewMapFileBytes(int key_length, int key_count, char key_type) {
  // A file of exactly this size holds no freed record numbers, as ReadFreedRecords counts them
  // from its length.
  std::string bytes(kMapHeaderSize, '\0');
  EncodeMapFields(NewMapHeader(key_length, key_count, key_type),
                  reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

std::string NewIndexFileBytes(int key_length, int key_count, char key_type) {
  MapHeader header = NewMapHeader(key_length, key_count, key_type);
  uint8_t bytes[kNodeBufferSize] = {};
  Node node(bytes, header.entry_size());
  node.set_number(1);
  uint8_t end_marker[kMaxEntrySize] = {};
  // One more than the key count, so 4 for an index of 3 keys; the entry's other bytes stay zero.
  end_marker[0] = static_cast<uint8_t>(key_count + 1);
  node.InsertEntry(0, end_marker);
  return std::string(reinterpret_cast<const char*>(bytes), kNodeSize);
}

platform::Status CreateIndex(std::string_view index_path, int key_length, int key_count,
                             char key_type) {
  // Arguments that make no index are the caller's mistake, not damage.
  platform::Status shape = CheckIndexShape(key_length, key_count, key_type);
  if (!shape.ok()) return platform::Status::Error(shape.message());
  std::string map_path = MapPathFor(index_path);
  std::string index_host;
  std::string map_host;
  platform::Status status = platform::ResolveDosPath(index_path, &index_host);
  if (status.ok()) status = platform::ResolveDosPath(map_path, &map_host);
  if (!status.ok()) return status;
  // An index path ending in .MAP gives itself as map path, and the second write would replace the
  // first.
  if (index_host == map_host) {
    return platform::Status::Error("The index " + std::string(index_path) +
                                   " cannot be its own map file");
  }
  std::string journal_path = JournalPathFor(index_path);
  if (strcasecmp(journal_path.c_str(), std::string(index_path).c_str()) == 0) {
    return platform::Status::Error("The index " + std::string(index_path) +
                                   " cannot be its own journal");
  }
  // A journal or a redo log of the index this one replaces would take the new one
  // back to the old.
  status = platform::RemoveFile(journal_path);
  std::string log_path = RedoLogPathFor(index_path);
  // A name ending in .RDO is allowed: IndexFile then works without a log, so there is none to
  // remove.
  if (status.ok() && strcasecmp(log_path.c_str(), std::string(index_path).c_str()) != 0) {
    status = platform::RemoveFile(log_path);
  }
  if (status.ok()) {
    status =
        platform::WriteWholeFile(index_path, NewIndexFileBytes(key_length, key_count, key_type));
  }
  if (status.ok()) {
    status = platform::WriteWholeFile(map_path, NewMapFileBytes(key_length, key_count, key_type));
  }
  return status;
}

}  // namespace data::indexkit

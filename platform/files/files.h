// Files by DOS path (see dos_path.h): random files of fixed-length records and
// sequential text files read item by item, as the suite's configuration and
// settings files are.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/status.h"

namespace platform {

// Whether a regular file lies at the path.
bool FileExists(std::string_view dos_path);
// Size in bytes; 0 where no regular file lies (every caller takes a missing file
// for an empty one).
long long FileSize(std::string_view dos_path);
// Removing a file that does not exist is not an error.
Status RemoveFile(std::string_view dos_path);
// Writes a whole file at once: the new content goes to a temporary file beside it
// that then takes the file's place, so a reader never sees half of it. The content
// is on the disk before the rename, and where flushes are on (ZEB_SYNC) so is the
// new name when the call returns.
Status WriteWholeFile(std::string_view dos_path, std::string_view content);
// The same for a file named by its host path (tools that make a store directory).
Status WriteHostFile(const std::string& host_path, std::string_view content);
// Waits until the file's name (the directory that holds it) is on the disk, where
// flushes are on (ZEB_SYNC): for a file just made that must outlast a power cut.
Status FlushName(std::string_view dos_path);
Status ReadWholeFile(std::string_view dos_path, std::string* content);
Status ReadHostFile(const std::string& host_path, std::string* content);

// Reads a whole file that need not be there: *found is false, the content empty,
// when nothing at all is at the path. Anything else that cannot be read fails: a
// file without read permission, and something that is not a regular file (a
// directory, a device), which no program of the suite wrote.
Status ReadFileIfThere(std::string_view dos_path, std::string* content, bool* found);

// Replaces a file that one writer at a time changes (the writer holds a lock on
// it), keeping what the store's administrator set on it. The content goes to the
// temporary file path + ".new", which then takes the file's place with the old
// file's owner, group and mode; a temporary file that a writer killed before its
// rename left behind is removed first, so none stays for good. A file that may not
// be written (the process lacks write permission, or its mode gives write
// permission to no one) is left as it is, and so is something that is not a
// regular file: the status fails. Where the old owner or group cannot be given to
// a new file (only the superuser hands a file to another account), the content is
// written into the file itself instead, which keeps them.
// The content is on the disk before the rename, and where flushes are on
// (ZEB_SYNC) so is the new name once the call returns: a power cut after it cannot
// bring the old file back.
// kScratch: for a file that its writer reads back soon and nothing needs after the
// machine stops (a sort's output), the write does not wait for the disk.
enum class Durability { kDurable, kScratch };
Status ReplaceFile(std::string_view dos_path, std::string_view content,
                   Durability durability = Durability::kDurable);

// A random file: record n (from 1) lies at byte (n - 1) x record length. A record
// past the end reads as zero bytes; writing past the end extends the file. On a
// network file system each read asks the server and each write waits for it
// (network_files.h), so that a record read under a lock is the one the lock's last
// holder on any machine wrote. Elsewhere a write is in the system's cache when the
// call returns, and on the disk once Flush has returned: a save flushes once, after
// its last write and before it says it is done.
class RandomFile {
 public:
  RandomFile() = default;
  ~RandomFile();
  RandomFile(RandomFile&& other) noexcept;
  RandomFile& operator=(RandomFile&& other) noexcept;
  RandomFile(const RandomFile&) = delete;
  RandomFile& operator=(const RandomFile&) = delete;

  // Opens the file for reading and writing, creating it when missing.
  Status Open(std::string_view dos_path, int record_length);
  // Opens an existing file for reading only.
  Status OpenExisting(std::string_view dos_path, int record_length);
  void Close();
  bool is_open() const { return fd_ >= 0; }

  // Exactly record_length bytes; what lies past the end of the file reads as zeros,
  // unless the file's records must all be there.
  Status Read(int record, std::string* bytes) const;
  // The same into bytes, which holds record_length() bytes.
  Status Read(int record, char* bytes) const;
  // For a file whose records an index names: a record that the file does not hold
  // whole (the file was cut short) is damaged, and reading it fails, naming it.
  // Until the file is closed.
  void RequireStoredRecords(bool required) { stored_records_required_ = required; }
  // For a reader about to read many records in a short while (a report over a
  // network file system, where each read is a round trip to the server): from now on
  // reads are served from pieces of `records` records each, a piece read whole the
  // first time one of its records is wanted and kept until the next call (0: none
  // are kept, each read goes to the file). A record so read is as it stood when its
  // piece was read; what this object writes drops the pieces.
  void KeepPieces(int records) const;
  // bytes shorter than the record are zero-filled; longer ones are refused.
  Status Write(int record, std::string_view bytes);
  // Records first, first + 1, ... from bytes, a whole number of records, in one
  // write. A process stopped meanwhile may leave them part old, part new where the
  // run reaches over more than one page (4096 bytes); a power cut before Flush
  // keeps, loses or tears each of its 512-byte sectors (data/record_save.h saves
  // several records all or nothing).
  Status WriteRun(int first, std::string_view bytes);
  // Cuts the file (or lengthens it with zeros) to the length in bytes.
  Status Truncate(long long bytes);
  // Waits until what was written through this object since the last flush is on
  // the disk, where flushes are on (ZEB_SYNC, settings.h); a signal does not end the
  // wait. With flushes off it does nothing.
  Status Flush();
  // The file's length in bytes into *bytes (0 when it cannot be learned).
  Status Size(long long* bytes) const;
  int record_length() const { return record_length_; }
  const std::string& dos_path() const { return dos_path_; }
  int fd() const { return fd_; }
  bool on_network() const { return network_; }

 private:
  Status OpenWith(std::string_view dos_path, int record_length, int flags);
  // With always, whatever ZEB_SYNC says (a write on a network file system).
  Status Flush(bool always);
  int fd_ = -1;
  bool network_ = false;
  bool unflushed_ = false;  // written since the last flush
  int record_length_ = 0;
  bool stored_records_required_ = false;
  std::string dos_path_;
  std::string host_path_;
  mutable int piece_records_ = 0;
  mutable std::unordered_map<int, std::string> pieces_;  // by piece number, as read
};

// Reads a sequential text file item by item: an item ends at a comma or a line end
// (CR LF, or a bare LF); blanks before an item are skipped, and so are line ends
// between items; an item that begins with a double quote runs to the closing quote
// and may hold commas. An unquoted item loses its trailing blanks. 1Ah ends the text.
class TextReader {
 public:
  Status Open(std::string_view dos_path);
  // Reads items from text already in memory (a record of the station file).
  void Assign(std::string text);
  // The next item; false when the text has no more.
  bool Next(std::string* item);
  // The rest of the current line, or the next whole line; false at the end.
  bool NextLine(std::string* line);

 private:
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace platform

// The change counter of an index: a small file of the kit's own beside the index
// (the same base name, extension "CNT") that every change moves on, under the
// exclusive lock, before the first byte of the change is written (journal
// included). A station on a network file system, whose cache does not follow the
// other machines' writes, reads it after taking the command lock: when it holds
// what the station read at its last command, nobody has changed the index since,
// and the nodes the station kept (and the pages this machine's cache holds of the
// index) are still what the files hold. That saves reading the tree again from its
// root for every command.
//
// The counter can only ever tell a reader that something changed. A file that is
// missing, a link, not a regular file, of another size or not of this form, or one
// that cannot be read, says "changed" every time, and the reader reads afresh as
// if there were no counter; the first such look is logged (system_log.h). A writer that finds such
// a file puts a new one in its place (or, with make false, takes it away); one that cannot move the
// counter on at all (a file it may not write, and may not replace) refuses the change before
// anything is written, since readers elsewhere could then go on trusting what they
// kept. Only a writer on a network file system makes a counter where there is
// none: a store that only this machine's stations use needs none, and one whose
// stations meet over the network gets it at its first change there.
//
// Layout, 16 bytes:
//   bytes 0-7   "ZEBCNT01"
//   bytes 8-15  the count, little-endian; a new counter starts at a random count,
//               so that one made anew is never taken for the one it replaces
//
// The counter is not flushed to the disk: it speaks of the files to the stations
// that are running, and a station that starts reads everything afresh anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/block_file.h"
#include "platform/status.h"

namespace data::indexkit {

// The counter beside an index: the index's path with the extension "CNT".
std::string CounterPathFor(std::string_view index_path);

constexpr size_t kCounterBytes = 16;

// The 16 bytes of a count, and the count in 16 bytes (false: not a counter).
void EncodeCounter(uint64_t count, uint8_t* bytes);
bool DecodeCounter(const uint8_t* bytes, size_t length, uint64_t* count);

class ChangeCounter {
 public:
  // The counter's name in the index's directory; forgets what was read before.
  void Bind(std::string name);
  void Close();

  // For a reader that has just taken the command lock: whether the counter reads
  // as it read at the last call, so that what was kept since is still sound. The
  // first call, and any call where the counter cannot be trusted, says false.
  bool Unchanged(const platform::Directory& directory);
  // For a writer under the exclusive lock, before it writes anything: moves the
  // counter on (making one where there is none, with make), or says why it cannot
  // (then nothing may be written).
  platform::Status MoveOn(const platform::Directory& directory, bool make);
  // The change the last MoveOn was for is written whole: the counter, as moved on,
  // speaks for the files as this station left them.
  void Written();
  // The lock under which the last Unchanged read the counter is given up.
  void LockGivenUp() { looked_in_hold_ = false; }
  // What was read is no longer to be trusted (the caller dropped what it kept for
  // another reason).
  void Forget() { seen_ = false; }

 private:
  // The counter file as the name leads to it now, kept open while it stays so;
  // *held: whether the name leads to anything.
  bool Opened(const platform::Directory& directory, platform::Directory::Make make, bool* held);
  bool ReadCount(uint64_t* count);
  std::string name_;
  platform::BlockFile file_;
  bool seen_ = false;
  uint64_t count_ = 0;
  bool told_ = false;                 // a counter that cannot be trusted was logged
  std::optional<uint64_t> moved_to_;  // by the change in hand
  // Unchanged read the counter, through a file open for writing, under the lock
  // still held: MoveOn need not look again.
  bool looked_in_hold_ = false;
};

}  // namespace data::indexkit

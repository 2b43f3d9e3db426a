#include "data/indexkit/change_counter.h"

#include <cstring>
#include <random>
#include <utility>

#include "base/byte_order.h"
#include "platform/program/system_log.h"

namespace data::indexkit {
namespace {

constexpr std::string_view kCounterStart = "ZEBCNT01";

uint64_t FreshCount() {
  std::random_device random;
  return (static_cast<uint64_t>(random()) << 32) ^ random();
}

}  // namespace

std::string CounterPathFor(std::string_view index_path) {
  size_t colon = index_path.find(':');
  size_t name_start = colon == std::string_view::npos ? 0 : colon + 1;
  size_t dot = index_path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start) dot = index_path.size();
  return std::string(index_path.substr(0, dot)) + ".CNT";
}

void EncodeCounter(uint64_t count, uint8_t* bytes) {
  std::memcpy(bytes, kCounterStart.data(), kCounterStart.size());
  base::PutLittle32(bytes + 8, static_cast<uint32_t>(count));
  base::PutLittle32(bytes + 12, static_cast<uint32_t>(count >> 32));
}

bool DecodeCounter(const uint8_t* bytes, size_t length, uint64_t* count) {
  if (length != kCounterBytes || std::memcmp(bytes, kCounterStart.data(), 8) != 0) return false;
  *count = base::GetLittle32(bytes + 8) | static_cast<uint64_t>(base::GetLittle32(bytes + 12))
                                              << 32;
  return true;
}

void ChangeCounter::Bind(std::string name) {
  Close();
  name_ = std::move(name);
}

void ChangeCounter::Close() {
  file_.Close();
  seen_ = false;
  looked_in_hold_ = false;
}

bool ChangeCounter::Opened(const platform::Directory& directory, platform::Directory::Make make,
                           bool* held) {
  platform::FileIdentity identity;
  *held = true;  // where the look itself fails, something may be there
  if (!directory.Identify(name_, held, &identity).ok() || !*held) {
    file_.Close();
    return false;
  }
  bool writing = make != platform::Directory::Make::kReading;
  if (file_.is_open() && file_.identity() == identity && (file_.writable() || !writing)) {
    return true;
  }
  file_.Close();
  // Only a regular file, opened without following a link, is read or written. A
  // reader opens it for writing where it may, so that its own changes use the same.
  bool opened = false;
  if (!writing) {
    opened = directory.OpenFile(name_, platform::Directory::Make::kExisting, &file_).ok() &&
             file_.is_open();
  }
  if (!opened && !directory.OpenFile(name_, make, &file_).ok()) file_.Close();
  return file_.is_open() && file_.identity() == identity;
}

// One read, a round trip to the server on a network file system. A file longer
// than a counter whose first bytes are one is read as that counter by writers and
// readers alike, so that it can still only say "changed" when it has.
bool ChangeCounter::ReadCount(uint64_t* count) {
  uint8_t bytes[kCounterBytes];
  size_t got = 0;
  file_.Refresh();
  return file_.ReadAt(0, bytes, sizeof(bytes), &got).ok() && DecodeCounter(bytes, got, count);
}

bool ChangeCounter::Unchanged(const platform::Directory& directory) {
  uint64_t count = 0;
  bool held = false;
  bool read = Opened(directory, platform::Directory::Make::kReading, &held) && ReadCount(&count);
  if (held && !read && !told_) {
    told_ = true;
    platform::LogEvent(platform::LogLevel::kWarning,
                       "The change counter " + directory.host_path() + "/" + name_ +
                           " is not one of the index kit's (a link, not a regular file, not "
                           "readable, or not 16 bytes of its form): this station reads the index "
                           "afresh at every command until a change puts a new counter there");
  }
  bool unchanged = read && seen_ && count == count_;
  looked_in_hold_ = read && file_.writable();
  seen_ = read;
  count_ = count;
  return unchanged;
}

void ChangeCounter::Written() {
  seen_ = moved_to_.has_value();
  count_ = moved_to_.value_or(0);
  moved_to_.reset();
}

platform::Status ChangeCounter::MoveOn(const platform::Directory& directory, bool make) {
  // Until the change is written whole (Written), what this station reads next is
  // read afresh: a change that fails part way leaves a journal to settle.
  seen_ = false;
  moved_to_.reset();
  auto put = [&](uint64_t next, bool cut) {
    uint8_t bytes[kCounterBytes];
    EncodeCounter(next, bytes);
    moved_to_ = next;
    platform::Status done = file_.WriteAt(0, bytes, sizeof(bytes));
    if (done.ok() && cut) done = file_.Truncate(kCounterBytes);
    // On the server before the lock is given up, for the other machines' readers.
    if (done.ok()) done = file_.Settle();
    return done;
  };
  // Read under the lock held now: the count, and the file the name led to.
  if (std::exchange(looked_in_hold_, false) && put(count_ + 1, false).ok()) {
    return platform::Status::Ok();
  }
  auto write = [&]() {
    uint64_t count = 0;
    bool counter = ReadCount(&count);
    return put(counter ? count + 1 : FreshCount(), !counter);
  };
  bool held = false;
  if (Opened(directory, platform::Directory::Make::kExisting, &held) && write().ok()) {
    return platform::Status::Ok();
  }
  if (!held && !make) return platform::Status::Ok();
  // A link, a file of another kind or owner, one that cannot be written: a counter
  // of the kit's own takes its place, or none does.
  file_.Close();
  platform::Status done = directory.Remove(name_);
  if (done.ok() && !make) return done;
  if (done.ok()) done = directory.OpenFile(name_, platform::Directory::Make::kNew, &file_);
  if (done.ok()) done = write();
  if (done.ok()) return done;
  file_.Close();
  return platform::Status::OfKind(
      done.kind(), "The change counter " + directory.host_path() + "/" + name_ +
                       " cannot be moved on (" + done.message() + "), so the index is not changed");
}

}  // namespace data::indexkit

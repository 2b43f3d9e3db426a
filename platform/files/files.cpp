#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"
#include "platform/files/network_files.h"
#include "platform/files/server_calls.h"
#include "platform/files/shared_files.h"
#include "platform/settings/settings.h"

namespace platform {
namespace {

Status Failure(const std::string& what, std::string_view dos_path) {
  return SharedFileFailure(errno, what + " " + ShownPath(dos_path));
}

Status FailureOf(int error, const std::string& what, std::string_view dos_path) {
  errno = error;
  return Failure(what, dos_path);
}

// Something at the path that is no regular file: no program of the suite made it.
Status NotAFile(const struct stat& st, const std::string& what, std::string_view dos_path) {
  if (S_ISDIR(st.st_mode)) return FailureOf(EISDIR, what, dos_path);
  if (S_ISLNK(st.st_mode)) return FailureOf(ELOOP, what, dos_path);
  return Status::Error(what + " " + ShownPath(dos_path) + ": Not a regular file");
}

// Whether a change the screen or a tool confirms must be on the disk first
// (ZEB_SYNC). A setting that is neither on nor off has been refused at start; here
// it counts as on.
bool FlushesOn() {
  bool flush = true;
  SyncSetting(&flush);
  return flush;
}

// Writes length bytes at offset of the file at host (open as fd). False with errno
// set on failure.
bool WriteAt(int fd, const std::string& host, long long offset, const char* data, size_t length) {
  ServerCall call(ServerCallKind::kMustFinish);
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && !faults->Change({.kind = FileChange::Kind::kWrite,
                                            .fd = fd,
                                            .path = host,
                                            .offset = offset,
                                            .data = data},
                                           &length)) {
    return true;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, data + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes all of content at offset 0 of fd.
bool WriteAll(int fd, const std::string& host, std::string_view content) {
  return WriteAt(fd, host, 0, content.data(), content.size());
}

bool Cut(int fd, const std::string& host, long long length) {
  ServerCall call(ServerCallKind::kMustFinish);
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr &&
      !faults->Change({.kind = FileChange::Kind::kCut, .fd = fd, .path = host, .offset = length},
                      nullptr)) {
    return true;
  }
  for (;;) {
    if (ftruncate(fd, static_cast<off_t>(length)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Waits until the file's data (with data_only, not its times) are on the disk; a
// signal that interrupts the wait does not end it. False with errno set.
bool FlushFile(int fd, const std::string& host, bool data_only) {
  ServerCall call(ServerCallKind::kMustFinish);
  FileFaults* faults = InstalledFileFaults();
  const FileChange flush = {.kind = FileChange::Kind::kFlush, .fd = fd, .path = host};
  if (faults != nullptr && !faults->Flush(flush)) return true;
  for (;;) {
    int error = faults != nullptr ? faults->FlushError(flush) : 0;
    if (error == 0 && (data_only ? fdatasync(fd) : fsync(fd)) == 0) return true;
    if (error != 0) errno = error;
    if (errno != EINTR) return false;
  }
}

// Waits until the names in the directory that holds host (a file renamed into it,
// made or removed there) are on the disk. False with errno set.
bool FlushNamesAround(const std::string& host) {
  size_t slash = host.rfind('/');
  std::string directory = slash == std::string::npos ? "." : host.substr(0, slash == 0 ? 1 : slash);
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = true;
  FileFaults* faults = InstalledFileFaults();
  if (faults == nullptr ||
      faults->Flush({.kind = FileChange::Kind::kFlushNames, .fd = fd, .path = directory})) {
    while (fsync(fd) != 0) {
      if (errno == EINTR) continue;
      flushed = false;
      break;
    }
  }
  int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

void Made(int fd, const std::string& host) {
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr && fd >= 0)
    faults->Made({.kind = FileChange::Kind::kMake, .fd = fd, .path = host});
}

// unlink(2), as the file layers' models see it.
int RemoveName(const std::string& host) {
  FileFaults* faults = InstalledFileFaults();
  if (faults != nullptr &&
      !faults->Change({.kind = FileChange::Kind::kRemove, .fd = -1, .path = host}, nullptr)) {
    return 0;
  }
  return unlink(host.c_str());
}

// rename(2), then, for a durable file where flushes are on, the directory's names
// flushed: once the call is done the file holds its new content under its name for
// good.
bool PutInPlace(const std::string& temporary, const std::string& host, Durability durability) {
  FileFaults* faults = InstalledFileFaults();
  if (faults == nullptr ||
      faults->Change({.kind = FileChange::Kind::kRename, .fd = -1, .path = temporary, .to = host},
                     nullptr)) {
    if (rename(temporary.c_str(), host.c_str()) != 0) return false;
  }
  return durability == Durability::kScratch || !FlushesOn() || FlushNamesAround(host);
}

// Whether a write waits for the disk before it counts as done.
bool Synced(int fd, const std::string& host, Durability durability) {
  return durability == Durability::kScratch || FlushFile(fd, host, false);
}

// The content written into the file itself: it keeps its owner, group and mode.
Status WriteInPlace(const std::string& host, std::string_view dos_path, std::string_view content,
                    Durability durability) {
  int fd = OpenShared(host, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot write", dos_path);
  bool written = WriteAll(fd, host, content) &&
                 Cut(fd, host, static_cast<long long>(content.size())) &&
                 Synced(fd, host, durability);
  Status status = written ? Status::Ok() : Failure("Cannot write", dos_path);
  if (close(fd) != 0 && status.ok()) status = Failure("Cannot write", dos_path);
  return status;
}

// Reads the file at host whole; a failure names the file as the caller knows it.
Status ReadFile(const std::string& host, std::string_view shown, std::string* content) {
  ServerCall call(ServerCallKind::kMayGiveUp);
  int fd = OpenShared(host, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot read", shown);
  if (OnNetworkFileSystem(fd)) DropCachedPages(fd);
  content->clear();
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status failed = Failure("Cannot read", shown);
      close(fd);
      return failed;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return Status::Ok();
}

}  // namespace

namespace {

// The regular file's size, or -1 where there is none.
long long RegularFileSize(std::string_view dos_path) {
  std::string host;
  struct stat st;
  bool found = false;
  if (!ResolveDosPath(dos_path, &host, &st, &found).ok()) return -1;
  if (!found || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

}  // namespace

bool FileExists(std::string_view dos_path) {
  return RegularFileSize(dos_path) >= 0;
}

long long FileSize(std::string_view dos_path) {
  return std::max(RegularFileSize(dos_path), 0LL);
}

Status RemoveFile(std::string_view dos_path) {
  std::string host;
  Status status = ResolveDosPath(dos_path, &host);
  if (!status.ok()) return status;
  if (RemoveName(host) != 0 && errno != ENOENT) return Failure("Cannot delete", dos_path);
  return Status::Ok();
}

Status WriteWholeFile(std::string_view dos_path, std::string_view content) {
  std::string host;
  Status status = ResolveDosPath(dos_path, &host);
  if (!status.ok()) return status;
  return WriteHostFile(host, content);
}

Status WriteHostFile(const std::string& host, std::string_view content) {
  std::string_view dos_path = host;
  std::string temporary = host + ".new" + std::to_string(getpid());
  // Left behind by a process of the same number that died: made afresh, so that the
  // file taking the place of the old one has the store's mode.
  RemoveName(temporary);
  int fd = OpenShared(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot write", dos_path);
  Made(fd, temporary);
  if (!WriteAll(fd, temporary, content)) {
    Status failed = Failure("Cannot write", dos_path);
    close(fd);
    RemoveName(temporary);
    return failed;
  }
  // The descriptor is closed whether or not fsync succeeds; the first failure's errno is
  // the one reported.
  bool written = FlushFile(fd, temporary, false);
  int sync_errno = errno;
  bool closed = close(fd) == 0;
  if (!written) errno = sync_errno;
  if (!written || !closed || !PutInPlace(temporary, host, Durability::kDurable)) {
    Status failed = Failure("Cannot write", dos_path);
    RemoveName(temporary);
    return failed;
  }
  return Status::Ok();
}

Status FlushName(std::string_view dos_path) {
  std::string host;
  Status status = ResolveDosPath(dos_path, &host);
  if (!status.ok() || !FlushesOn()) return status;
  if (!FlushNamesAround(host)) return Failure("Cannot write", dos_path);
  return Status::Ok();
}

Status ReadWholeFile(std::string_view dos_path, std::string* content) {
  // The name as written is the usual case: opened straight away, with no look-up
  // before it; the directory is searched without regard to case only where that
  // name is not there.
  std::string given;
  Status status = GivenHostPath(dos_path, &given);
  if (!status.ok()) return status;
  Status read = ReadFile(given, dos_path, content);
  if (read.kind() != Status::Kind::kNotFound) return read;
  std::string host;
  status = ResolveDosPath(dos_path, &host);
  if (!status.ok()) return status;
  return host == given ? read : ReadFile(host, dos_path, content);
}

Status ReadHostFile(const std::string& host_path, std::string* content) {
  return ReadFile(host_path, host_path, content);
}

Status ReadFileIfThere(std::string_view dos_path, std::string* content, bool* found) {
  content->clear();
  *found = false;
  std::string host;
  struct stat st;
  bool there = false;
  Status status = ResolveDosPath(dos_path, &host, &st, &there);
  if (!status.ok()) return status;
  if (!there) return errno == ENOENT ? Status::Ok() : Failure("Cannot read", dos_path);
  if (!S_ISREG(st.st_mode)) {
    return NotAFile(st, "Cannot read", dos_path);
  }
  *found = true;
  return ReadFile(host, dos_path, content);
}

Status ReplaceFile(std::string_view dos_path, std::string_view content, Durability durability) {
  std::string host;
  Status status = ResolveDosPath(dos_path, &host);
  if (!status.ok()) return status;
  struct stat old;
  bool replacing = lstat(host.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) return Failure("Cannot write", dos_path);
  if (replacing) {
    if (!S_ISREG(old.st_mode)) {
      return NotAFile(old, "Cannot write", dos_path);
    }
    // The superuser passes every permission check: a mode that lets no one write
    // is what marks a file read-only for every account.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return FailureOf(EACCES, "Cannot write", dos_path);
    }
    if (access(host.c_str(), W_OK) != 0) return Failure("Cannot write", dos_path);
  }
  std::string temporary = host + ".new";
  RemoveName(temporary);
  int fd = OpenShared(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
  if (fd < 0) return Failure("Cannot write", dos_path);
  Made(fd, temporary);
  struct stat made;
  bool keeps = !replacing || (fstat(fd, &made) == 0 &&
                              ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
                               fchown(fd, old.st_uid, old.st_gid) == 0) &&
                              fchmod(fd, old.st_mode & 07777) == 0);
  if (!keeps) {
    close(fd);
    RemoveName(temporary);
    return WriteInPlace(host, dos_path, content, durability);
  }
  if (!WriteAll(fd, temporary, content) || !Synced(fd, temporary, durability)) {
    Status failed = Failure("Cannot write", dos_path);
    close(fd);
    RemoveName(temporary);
    return failed;
  }
  if (close(fd) != 0 || !PutInPlace(temporary, host, durability)) {
    Status failed = Failure("Cannot write", dos_path);
    RemoveName(temporary);
    return failed;
  }
  return Status::Ok();
}

RandomFile::~RandomFile() {
  Close();
}

RandomFile::RandomFile(RandomFile&& other) noexcept {
  *this = std::move(other);
}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    network_ = other.network_;
    unflushed_ = other.unflushed_;
    record_length_ = other.record_length_;
    stored_records_required_ = other.stored_records_required_;
    piece_records_ = other.piece_records_;
    pieces_ = std::move(other.pieces_);
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    other.fd_ = -1;
  }
  return *this;
}

Status RandomFile::OpenWith(std::string_view dos_path, int record_length, int flags) {
  Close();
  if (record_length <= 0) {
    return Status::Error("File " + std::string(dos_path) + " has no record length");
  }
  // A file that is only opened is opened by the name as written, with no look-up
  // before it, and the directory searched without regard to case only where that
  // name is not there; one that may be made is looked for first, so that it is
  // never made beside the same name spelled otherwise.
  const bool may_make = (flags & O_CREAT) != 0;
  Status status =
      may_make ? ResolveDosPath(dos_path, &host_path_) : GivenHostPath(dos_path, &host_path_);
  if (!status.ok()) return status;
  fd_ = OpenShared(host_path_, flags | O_CLOEXEC);
  if (fd_ < 0 && !may_make && errno == ENOENT) {
    std::string given = host_path_;
    status = ResolveDosPath(dos_path, &host_path_);
    if (!status.ok()) return status;
    if (host_path_ != given) fd_ = OpenShared(host_path_, flags | O_CLOEXEC);
    if (fd_ < 0 && host_path_ == given) errno = ENOENT;
  }
  if (fd_ < 0) return Failure("Cannot open", dos_path);
  if (may_make) Made(fd_, host_path_);
  network_ = OnNetworkFileSystem(fd_);
  unflushed_ = false;
  record_length_ = record_length;
  dos_path_ = std::string(dos_path);
  return Status::Ok();
}

Status RandomFile::Open(std::string_view dos_path, int record_length) {
  return OpenWith(dos_path, record_length, O_RDWR | O_CREAT);
}

Status RandomFile::OpenExisting(std::string_view dos_path, int record_length) {
  return OpenWith(dos_path, record_length, O_RDONLY);
}

void RandomFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  stored_records_required_ = false;
  KeepPieces(0);
}

void RandomFile::KeepPieces(int records) const {
  piece_records_ = std::max(records, 0);
  pieces_.clear();
}

Status RandomFile::Read(int record, std::string* bytes) const {
  bytes->assign(static_cast<size_t>(std::max(record_length_, 0)), '\0');
  return Read(record, bytes->data());
}

Status RandomFile::Read(int record, char* bytes) const {
  const size_t length = static_cast<size_t>(std::max(record_length_, 0));
  if (record < 1) {
    std::memset(bytes, 0, length);
    return Status::Error("Bad record number " + std::to_string(record) + " in " + dos_path_);
  }
  off_t offset = static_cast<off_t>(record - 1) * record_length_;
  ServerCall call(ServerCallKind::kMayGiveUp);
  if (piece_records_ > 0) {
    int number = (record - 1) / piece_records_;
    auto piece = pieces_.find(number);
    if (piece == pieces_.end()) {
      std::string read(static_cast<size_t>(piece_records_) * length, '\0');
      off_t start = static_cast<off_t>(number) * piece_records_ * record_length_;
      if (network_) DropCachedPages(fd_);
      size_t got = 0;
      while (got < read.size()) {
        ssize_t n = pread(fd_, read.data() + got, read.size() - got, start + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      read.resize(got);
      piece = pieces_.emplace(number, std::move(read)).first;
    }
    size_t at =
        static_cast<size_t>(offset - static_cast<off_t>(number) * piece_records_ * record_length_);
    // A record the piece does not hold whole is read from the file, which says why.
    if (at + length <= piece->second.size()) {
      std::memcpy(bytes, piece->second.data() + at, length);
      return Status::Ok();
    }
  }
  if (network_) DropCachedPages(fd_);
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, bytes + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::memset(bytes, 0, length);
      return Failure("Cannot read", dos_path_);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  std::memset(bytes + done, 0, length - done);
  if (done < length && stored_records_required_) {
    // A length that cannot be learned names no record as held.
    long long size = 0;
    Size(&size);
    long long whole = size / record_length_;
    return Status::Error("Record " + std::to_string(record) + " of " + ShownPath(dos_path_) +
                         " is missing: the file ends after record " + std::to_string(whole));
  }
  return Status::Ok();
}

Status RandomFile::Write(int record, std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(record_length_)) {
    return Status::Error("Record too long for " + dos_path_);
  }
  std::string full(bytes);
  full.resize(static_cast<size_t>(record_length_), '\0');
  return WriteRun(record, full);
}

Status RandomFile::WriteRun(int first, std::string_view bytes) {
  pieces_.clear();
  if (first < 1)
    return Status::Error("Bad record number " + std::to_string(first) + " in " + dos_path_);
  if (record_length_ <= 0 || bytes.size() % static_cast<size_t>(record_length_) != 0) {
    return Status::Error("Not a whole number of records for " + dos_path_);
  }
  long long offset = static_cast<long long>(first - 1) * record_length_;
  if (!WriteAt(fd_, host_path_, offset, bytes.data(), bytes.size())) {
    return Failure("Cannot write", dos_path_);
  }
  unflushed_ = true;
  // The station gives its lock up next: the record must be on the server by then.
  if (network_) return Flush(true);
  return Status::Ok();
}

Status RandomFile::Flush(bool always) {
  if (!unflushed_ || (!always && !FlushesOn())) return Status::Ok();
  if (!FlushFile(fd_, host_path_, true)) return Failure("Cannot write", dos_path_);
  unflushed_ = false;
  return Status::Ok();
}

Status RandomFile::Flush() {
  return Flush(false);
}

Status RandomFile::Truncate(long long bytes) {
  pieces_.clear();
  if (!Cut(fd_, host_path_, bytes)) return Failure("Cannot write", dos_path_);
  unflushed_ = true;
  if (network_) return Flush(true);
  return Status::Ok();
}

Status RandomFile::Size(long long* bytes) const {
  *bytes = 0;
  struct stat st;
  if (fd_ < 0) return FailureOf(EBADF, "Cannot read", dos_path_);
  if (fstat(fd_, &st) != 0) return Failure("Cannot read", dos_path_);
  *bytes = st.st_size;
  return Status::Ok();
}

Status TextReader::Open(std::string_view dos_path) {
  std::string text;
  Status status = ReadWholeFile(dos_path, &text);
  if (!status.ok()) return status;
  Assign(std::move(text));
  return Status::Ok();
}

void TextReader::Assign(std::string text) {
  size_t end = text.find('\x1a');
  if (end != std::string::npos) text.resize(end);
  text_ = std::move(text);
  pos_ = 0;
}

bool TextReader::Next(std::string* item) {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                 text_[pos_] == '\n')) {
    ++pos_;
  }
  if (pos_ >= text_.size()) return false;
  item->clear();
  if (text_[pos_] == '"') {
    size_t close = text_.find('"', pos_ + 1);
    if (close == std::string::npos) close = text_.size();
    item->assign(text_, pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    // Whatever stands between the closing quote and the delimiter is dropped.
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n')
      ++pos_;
  } else {
    size_t end = pos_;
    while (end < text_.size() && text_[end] != ',' && text_[end] != '\r' && text_[end] != '\n')
      ++end;
    item->assign(text_, pos_, end - pos_);
    size_t last = item->find_last_not_of(" \t");
    item->erase(last == std::string::npos ? 0 : last + 1);
    pos_ = end;
  }
  if (pos_ < text_.size() && text_[pos_] == ',') {
    ++pos_;
  } else if (pos_ < text_.size()) {
    if (text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  return true;
}

bool TextReader::NextLine(std::string* line) {
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string::npos) end = text_.size();
  line->assign(text_, pos_, end - pos_);
  pos_ = end;
  if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  return true;
}

}  // namespace platform

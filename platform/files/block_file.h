// A file read and written in blocks at given byte offsets, for the index kit's
// node, map and journal files. Every read and write is one positioned call, so
// several processes can share a file without sharing a file position; the
// exclusive lock lets one process at a time use the file for as long as it holds
// the lock.
//
// A file read far more often than it is written can be mapped: its reads then come
// straight from the shared page cache, without a call into the system. A mapped
// read never reaches past the length this object last measured, wrote or cut the
// file to: a read beyond that length measures the file again first (another
// process may have made it longer), and what still lies beyond it goes to the file
// as an ordinary read. A file that someone else cuts shorter in between (a tool
// that ignores the lock) makes the read fail with its message, or read as zeros up
// to the end of its last page, never stop the process.
//
// On a network file system (FUSE, NFS, SMB: network_files.h) a machine's cache does
// not follow the locks: pages this machine holds may be older than what another
// machine has since written. There nothing is mapped (a page mapped by any process
// of the machine cannot be dropped; the reads a mapping would serve go to the file),
// one who has just taken the lock calls Refresh to forget what the cache holds, and
// one about to give it up calls Settle so that what it wrote is on the server first.
// On a local file system both do nothing.
//
// Errors are values: each operation says what failed, with which file, and what
// kind of failure it was (a missing file, a full disk, a refused lock wait, anything
// else: Status::Kind), so that the caller can give its own status for each kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/fcntl_lock.h"
#include "platform/status.h"

namespace platform {

class Directory;

// Which file a name or a descriptor leads to, so that one kept open can be told
// from one made anew under the same name.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class BlockFile {
 public:
  BlockFile() = default;
  ~BlockFile();
  BlockFile(BlockFile&& other) noexcept;
  BlockFile& operator=(BlockFile&& other) noexcept;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  enum class Access { kReadWrite, kReadOnly };
  // Opens an existing file, named by DOS path, for reading and writing or for
  // reading only.
  Status Open(std::string_view dos_path, Access access = Access::kReadWrite);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  const std::string& host_path() const { return host_path_; }
  bool on_network() const { return network_; }
  // For the lock lease's keeper, which lets the lock go through it.
  int descriptor() const { return fd_; }
  // The file it was opened on, whatever has since become of its name.
  const FileIdentity& identity() const { return identity_; }

  // Reads up to length bytes at offset; *got is how many the file held there.
  Status ReadAt(long long offset, void* buffer, size_t length, size_t* got) const;
  Status WriteAt(long long offset, const void* data, size_t length);
  Status Size(long long* size);
  Status Truncate(long long size);
  // Waits until what was written has reached the disk (the data and the length).
  Status Sync();

  // Serves reads from a shared, read-only mapping of the file's first `most` bytes
  // from now on (the mapping may reach beyond the end of the file).
  Status MapForReading(long long most);

  // For one who has just taken a lock that covers this file: on a network file
  // system, drops what this machine's cache holds of the file, so that what is read
  // next is what the lock's last holder, on whichever machine, left.
  void Refresh();
  // For one about to give such a lock up: on a network file system, waits until
  // what this object wrote since the last call has reached the server (a client may
  // hold writes back, whether or not flushes are on).
  Status Settle();

  // The file's locks below belong to this open file, not to the process, wherever
  // the file system keeps such locks (fcntl_lock.h: on the machine's own disk
  // always): closing another descriptor of the same file leaves them held, and two
  // BlockFiles of one process on one file lock each other out as two processes do.
  // Elsewhere they are the process's: closing any descriptor of the file the
  // process holds gives them up, and two BlockFiles of one process share them.
  LockKind lock_kind() const { return lock_kind_; }

  // Waits until no other holder has the file's lock, then holds it (an fcntl
  // lock over the whole file): exclusive, or shared with other holders of the
  // shared lock (a file opened for reading only takes only that). Closing the file
  // gives the lock up as well.
  Status LockExclusive();
  Status LockShared();
  void Unlock();

  // The same fcntl locks on a range of bytes (length 0: to the end of any file),
  // which may lie past the end of the file: they keep no process from reading or
  // writing, only from locking the same bytes. kNone lets the range go. With
  // wait, waits until the range can be locked; without, *taken says whether it was.
  enum class LockMode { kNone, kShared, kExclusive };
  Status LockBytes(long long offset, long long length, LockMode mode, bool wait,
                   bool* taken = nullptr);
  // Whether another holder has a lock on the range that would keep this one from
  // taking it in the mode, without taking it.
  Status LockedByOthers(long long offset, long long length, LockMode mode, bool* locked);

 private:
  friend class Directory;
  Status Failure(const char* what) const;
  Status Adopt(int fd, std::string host_path);
  void Unmap();
  int fd_ = -1;
  bool writable_ = false;
  bool network_ = false;  // on a network file system (measured at open)
  bool written_ = false;  // since the last Settle
  std::string host_path_;
  const char* mapped_ = nullptr;
  long long mapped_length_ = 0;
  mutable long long known_size_ = 0;  // mapped reads stay below this
  FileIdentity identity_;
  LockKind lock_kind_ = LockKind::kProcess;
};

// The directory that holds a file, kept open so that files beside it can be
// found, made and removed by name whatever the current directory is, and so that
// the directory's own entries can be flushed to the disk.
class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Opens the directory holding the file at host_path.
  Status OpenAround(const std::string& host_path);
  void Close();
  const std::string& host_path() const { return host_path_; }

  // Whether a file of this name lies in the directory.
  Status Holds(const std::string& name, bool* held) const;
  // The same, and which file it is where it lies.
  Status Identify(const std::string& name, bool* held, FileIdentity* identity) const;
  enum class Make { kExisting, kReading, kEmpty, kNew };
  // Opens the named file: kExisting an existing one for reading and writing,
  // kReading an existing one for reading only, kEmpty creating it or emptying it,
  // kNew creating it and refusing when the name is taken.
  Status OpenFile(const std::string& name, Make make, BlockFile* file) const;
  Status Remove(const std::string& name) const;
  // Gives the file `from` the name `to`, which the caller has found free.
  Status Rename(const std::string& from, const std::string& to) const;
  // Waits until the directory's entries (files made or removed) have reached the disk.
  Status Sync() const;

 private:
  Status Failure(const char* what, const std::string& name) const;
  int fd_ = -1;
  std::string host_path_;
};

// One change to a file or a name, or one flush, as the file layers are about to make
// it: what a test's model of the disk needs to know of it.
struct FileChange {
  // kLink gives a file a second name; kMakeFolder and kRemoveFolder make and
  // remove a folder (path).
  enum class Kind {
    kWrite,
    kCut,
    kMake,
    kRemove,
    kRename,
    kLink,
    kMakeFolder,
    kRemoveFolder,
    kFlush,
    kFlushNames
  };
  Kind kind = Kind::kWrite;
  // The file written, cut or flushed, or the one just made; for kFlushNames the
  // directory; -1 for a removal, a rename, a link or a folder made.
  int fd = -1;
  // The host path of the file (a rename's or a link's old name; the directory for
  // kFlushNames).
  std::string_view path = {};
  std::string_view to = {};    // a rename's or a link's new name
  long long offset = 0;        // where a write begins; the length a cut leaves
  const void* data = nullptr;  // a write's bytes
};

// What a test puts under the file layers (tests/support/crash_files.h,
// tests/support/power_loss.h): a machine that stops part way through, a disk that
// loses what was not flushed, an outside tool that ignores the lock. The programs
// install none, and each operation then asks no more than whether one is installed.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // A change is about to be made: a write of *length bytes (length null for any
  // other kind). False drops it while it reports success; a write let through puts
  // down only the first *length bytes.
  virtual bool Change(const FileChange& change, size_t* length) = 0;
  // A flush (change.kind kFlush or kFlushNames) is about to be made; false drops it
  // while it reports success.
  virtual bool Flush(const FileChange& change) = 0;
  // Asked before each try of a file's flush that files.h lets through (a settings
  // file's content, a random file's records): an error number the try is to fail
  // with instead of being made (EINTR: a signal interrupted it), or 0.
  virtual int FlushError(const FileChange&) { return 0; }
  // A file was just opened at change.path as change.fd with leave to create it (or
  // to empty it): made anew, or found there. This cannot be dropped.
  virtual void Made(const FileChange& change) = 0;
  // A read through the mapping of the file at host_path (open as fd) is about to be
  // made; a failed status fails the read.
  virtual Status BeforeMappedRead(const std::string& host_path, int fd) = 0;
};

// The faults installed, or null (the programs).
FileFaults* InstalledFileFaults();

// From now on files go through these faults; null: through none.
void InstallFileFaults(FileFaults* faults);

}  // namespace platform

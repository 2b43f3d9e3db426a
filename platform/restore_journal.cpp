/*
 * Puts a set of new files into a store directory so that a restore stopped partway can be finished
 * or undone. Begin settles what an earlier restore left and makes the locked folder; the caller
 * fills new/, Commit writes the journal, Forward moves the files, Back undoes the moves, and
 * Finish removes the folder. From Commit on, a stopped restore is finished; once the file back
 * exists, it is undone instead. SettleRestore decides this under the owner lock and runs
 * MoveForward or MoveBack, which look at where each file lies to tell what is still to do.
 */
#include "platform/restore_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/fcntl_lock.h"
#include "platform/tool_directory.h"

namespace platform {
namespace {

constexpr const char* kFolder = ".restore";
// DecodeJournal refuses any other first line, so changing this text makes journals already on disk
// count as damaged.
constexpr std::string_view kFirstLine = "zeb-restore journal 1";
constexpr mode_t kFileMode = 0660;
constexpr mode_t kFolderMode = 0770;
// No store has so many files; a longer journal is none a restore wrote.
constexpr off_t kMostJournalBytes = 1 << 20;

// A descriptor closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up without closing it; the caller must close it from then on.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

Status Failed(const std::string& what, int error) {
  return Status::FromErrno(error, what);
}

// O_NOFOLLOW makes a link in the folder's place fail, so the moves cannot be led out of the store.
int OpenFolder(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A link counts as there even when its target is missing. Any failure of fstatat reads as absent.
bool Exists(int at, const std::string& name) {
  struct stat st;
  return fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// These names go into journal lines and into calls relative to a folder: a slash would leave the
// folder or split the line wrongly, a newline would end the line, and a zero byte would cut the
// name short in c_str(). The length 3 is given because the set itself holds a zero byte.
bool UsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

// The folders of a restore: the directory, .restore, and new/ and old/ in it.
struct Folders {
  Fd store;
  Fd restore;
  Fd fresh;
  Fd old;
};

// Fills *folders only when all four are open; on a failure it stays as it was and the local
// descriptors close themselves.
Status OpenFolders(const std::string& directory, Folders* folders) {
  Fd store(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  Fd restore(OpenFolder(store.get(), kFolder));
  if (restore.get() < 0) return Failed("Cannot open " + directory + "/" + kFolder, errno);
  Fd fresh(OpenFolder(restore.get(), "new"));
  Fd old(OpenFolder(restore.get(), "old"));
  if (fresh.get() < 0 || old.get() < 0)
    return Failed("Cannot open the folders of " + directory + "/" + kFolder, errno);
  folders->store.reset(store.release());
  folders->restore.reset(restore.release());
  folders->fresh.reset(fresh.release());
  folders->old.reset(old.release());
  return Status::Ok();
}

// A rename, link or removal is sure to outlast a power failure only once the folder that holds the
// name is synced, hence a sync between steps that depend on each other.
Status SyncFolder(int fd, const std::string& shown) {
  if (fsync(fd) != 0) return Failed("Cannot write " + shown, errno);
  return Status::Ok();
}

// The owner and group the folder passes on: files made in the restore belong to the
// store's group whether or not the directory hands it on by itself.
void TakeGroupOf(int folder, int fd, mode_t mode) {
  struct stat st;
  // The user -1 leaves the owner alone and changes just the group. fchmod then sets the mode in
  // full, since the umask may have cut the one given at creation.
  if (fstat(folder, &st) == 0) fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  fchmod(fd, mode);
}

// An aside from a to a.old gives "aside a/a.old"; a place b that replaces a file gives "place
// b/1". The slash can part the fields because Commit has refused names that contain one.
std::string EncodeJournal(const std::vector<RestoreJournal::Aside>& asides,
                          const std::vector<RestoreJournal::Place>& places) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const auto& aside : asides) text += "aside " + aside.name + "/" + aside.new_name + "\n";
  for (const auto& place : places)
    text += "place " + place.name + "/" + (place.replaces ? "1" : "0") + "\n";
  return text;
}

// The first blank ends the kind and the last slash parts the fields, so names may hold blanks: in
// "place my file/1" the blank is at 5 and the slash at 13, which gives the 7 characters "my file"
// and "1". On false the vectors may already hold the lines read before the bad one.
bool DecodeJournal(std::string_view text, std::vector<RestoreJournal::Aside>* asides,
                   std::vector<RestoreJournal::Place>* places) {
  size_t end = text.find('\n');
  if (end == std::string_view::npos || text.substr(0, end) != kFirstLine) return false;
  text.remove_prefix(end + 1);
  while (!text.empty()) {
    end = text.find('\n');
    // A last line without its newline means the journal was cut off; it is refused before any file
    // is moved.
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    size_t blank = line.find(' ');
    size_t slash = line.rfind('/');
    if (blank == std::string_view::npos || slash == std::string_view::npos || slash < blank)
      return false;
    std::string_view kind = line.substr(0, blank);
    std::string first(line.substr(blank + 1, slash - blank - 1));
    std::string second(line.substr(slash + 1));
    // Catches a second slash too: "aside a/b/c" splits into "a/b" and "c", and "a/b" is refused.
    if (!UsableName(first)) return false;
    if (kind == "aside" && UsableName(second)) {
      asides->push_back({first, second});
    } else if (kind == "place" && (second == "0" || second == "1")) {
      places->push_back({first, second == "1"});
    } else {
      return false;
    }
  }
  return true;
}

// No journal is a success with *found false: the restore stopped before it could move anything. A
// journal that cannot be read or decoded is an error instead, so it is never taken for that case.
Status ReadJournal(int restore, const std::string& shown, bool* found,
                   std::vector<RestoreJournal::Aside>* asides,
                   std::vector<RestoreJournal::Place>* places) {
  *found = false;
  Fd fd(openat(restore, "journal", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Failed("Cannot read " + shown, errno);
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Failed("Cannot read " + shown, errno);
  // Checked before the buffer is made, as its size comes from the file.
  if (!S_ISREG(st.st_mode) || st.st_size > kMostJournalBytes)
    return Status::Damaged(shown + " is no journal a restore wrote");
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = pread(fd.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot read " + shown, errno);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  if (!DecodeJournal(text, asides, places))
    return Status::Damaged(shown + " is damaged (it is no journal a restore wrote)");
  *found = true;
  return Status::Ok();
}

// The moves forward. keep_old: each replaced file first gets its second name in
// old/, so that Back can undo the move.
Status MoveForward(const Folders& folders, const std::string& directory,
                   const std::vector<RestoreJournal::Aside>& asides,
                   const std::vector<RestoreJournal::Place>& places, bool keep_old) {
  int store = folders.store.get();
  for (const auto& aside : asides) {
    // Skips a rename done by an earlier run. If a was set aside as a.old and a new a is in place,
    // both names exist, and renaming again would overwrite the file set aside with the new one.
    if (!Exists(store, aside.name) || Exists(store, aside.new_name)) continue;
    if (renameat(store, aside.name.c_str(), store, aside.new_name.c_str()) != 0)
      return Failed("Cannot set aside " + directory + "/" + aside.name, errno);
  }
  for (const auto& place : places) {
    if (!Exists(folders.fresh.get(), place.name)) continue;  // in its place already
    const char* name = place.name.c_str();
    // The file is still in new/, so the store's name is the old file. A second link, not a rename,
    // keeps that name present throughout; a copy already in old/ is left as it is.
    if (keep_old && place.replaces && !Exists(folders.old.get(), place.name) &&
        linkat(store, name, folders.old.get(), name, 0) != 0) {
      return Failed("Cannot keep the file " + directory + "/" + place.name + " it replaces", errno);
    }
    // The rename replaces the store's name in one step: whoever opens it gets the whole old file
    // or the whole new one.
    if (renameat(folders.fresh.get(), name, store, name) != 0)
      return Failed("Cannot put " + directory + "/" + place.name + " in place", errno);
  }
  // The moves must be on disk before the caller removes the journal, which is the sole record of
  // what was left to do.
  Status synced = SyncFolder(store, directory);
  if (synced.ok()) synced = SyncFolder(folders.fresh.get(), directory + "/" + kFolder + "/new");
  return synced;
}

Status MoveBack(const Folders& folders, const std::string& directory,
                const std::vector<RestoreJournal::Aside>& asides,
                const std::vector<RestoreJournal::Place>& places) {
  int store = folders.store.get();
  // The marker must be on disk before the first move back. A stop after that leaves the journal
  // and back together, and SettleRestore goes on undoing; without the marker it would move the
  // files forward again.
  Fd marker(openat(folders.restore.get(), "back", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   kFileMode));
  if (marker.get() < 0) return Failed("Cannot undo the restore in " + directory, errno);
  Status status = SyncFolder(folders.restore.get(), directory + "/" + kFolder);
  if (!status.ok()) return status;
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    if (Exists(folders.fresh.get(), place->name)) continue;  // never moved
    const char* name = place->name.c_str();
    // A replaced file comes back from old/ over the new one, and is passed over if old/ no longer
    // has it. A file that replaced nothing is removed.
    if (place->replaces) {
      if (Exists(folders.old.get(), place->name) &&
          renameat(folders.old.get(), name, store, name) != 0) {
        return Failed("Cannot put the old " + directory + "/" + place->name + " back", errno);
      }
    } else if (unlinkat(store, name, 0) != 0 && errno != ENOENT) {
      return Failed("Cannot remove the restored " + directory + "/" + place->name, errno);
    }
  }
  // The asides come after the places, the reverse of MoveForward: a placed file may hold the name
  // an aside needs, and a taken name is skipped, not overwritten.
  for (auto aside = asides.rbegin(); aside != asides.rend(); ++aside) {
    if (!Exists(store, aside->new_name) || Exists(store, aside->name)) continue;
    if (renameat(store, aside->new_name.c_str(), store, aside->name.c_str()) != 0)
      return Failed("Cannot give " + directory + "/" + aside->new_name + " its name back", errno);
  }
  return SyncFolder(store, directory);
}

// Empties the folder at/name of what a restore put there, and removes it: files, and
// the folders a check of the new files may have made in them (a lock folder).
Status RemoveTree(int at, const char* name, const std::string& shown, int depth = 0) {
  int fd = OpenFolder(at, name);
  if (fd < 0) return errno == ENOENT ? Status::Ok() : Failed("Cannot remove " + shown, errno);
  // On success the listing owns fd and closedir closes it; on failure fd must be closed here, with
  // errno saved first because close may change it.
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    int error = errno;
    close(fd);
    return Failed("Cannot remove " + shown, error);
  }
  Status status;
  while (struct dirent* entry = readdir(listing)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    std::string inner = shown + "/" + std::string(entry_name);
    // Tries each entry as a file first; EISDIR tells that it is a folder. An entry already gone
    // counts as removed.
    if (unlinkat(dirfd(listing), entry->d_name, 0) == 0 || errno == ENOENT) continue;
    // With new/ at depth 0, the folders new/a and new/a/b are emptied, but a folder inside new/a/b
    // is reported as a failure.
    Status removed = errno == EISDIR && depth < 2
                         ? RemoveTree(dirfd(listing), entry->d_name, inner, depth + 1)
                         : Failed("Cannot remove " + inner, errno);
    // The first failure is the one reported; the loop still removes what else it can. The folder
    // itself is then kept.
    if (status.ok()) status = removed;
  }
  closedir(listing);
  if (status.ok() && unlinkat(at, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
    status = Failed("Cannot remove " + shown, errno);
  return status;
}

// Removes the folder: the journal first, so that what stays is never taken for a
// restore to finish.
Status RemoveFolder(int store, const std::string& directory) {
  std::string shown = directory + "/" + kFolder;
  Fd restore(OpenFolder(store, kFolder));
  if (restore.get() < 0)
    return errno == ENOENT ? Status::Ok() : Failed("Cannot remove " + shown, errno);
  if (unlinkat(restore.get(), "journal", 0) != 0 && errno != ENOENT)
    return Failed("Cannot remove " + shown + "/journal", errno);
  // The journal's removal must reach the disk before new/ is emptied. If the journal came back
  // after a power failure, files missing from new/ would pass for files already in place.
  Status status = SyncFolder(restore.get(), shown);
  if (status.ok()) status = RemoveTree(restore.get(), "new", shown + "/new");
  if (status.ok()) status = RemoveTree(restore.get(), "old", shown + "/old");
  // The owner file goes last of these, since its lock keeps other restores out while the rest is
  // removed.
  for (const char* name : {"back", "journal.new", "owner"}) {
    if (status.ok() && unlinkat(restore.get(), name, 0) != 0 && errno != ENOENT)
      status = Failed("Cannot remove " + shown + "/" + name, errno);
  }
  if (status.ok() && unlinkat(store, kFolder, AT_REMOVEDIR) != 0 && errno != ENOENT)
    status = Failed("Cannot remove " + shown, errno);
  return status;
}

// Text that is not a plain number gives just "a restore": the file is empty between its making and
// Begin's write, and a settling writes no number. "4711" and a newline give "a restore (process
// 4711)".
std::string HolderOf(int owner_fd) {
  char text[32] = {};
  ssize_t n = pread(owner_fd, text, sizeof(text) - 1, 0);
  std::string pid = n > 0 ? std::string(text, static_cast<size_t>(n)) : "";
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos
             ? "a restore"
             : "a restore (process " + pid + ")";
}

}  // namespace

// Once it holds the lock, two names decide: no journal, and the folder is just removed; a journal
// alone, and the moves are finished; a journal with back, and they are undone. *done stays empty
// when there was nothing to settle.
Status SettleRestore(const std::string& given, std::string* done) {
  // Named in full in what is said: a station settles ".".
  const std::string directory = AbsolutePath(given);
  std::string said;
  if (done == nullptr) done = &said;
  done->clear();
  Fd store(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  std::string shown = directory + "/" + kFolder;
  Fd restore(OpenFolder(store.get(), kFolder));
  if (restore.get() < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Failed("Cannot open " + shown + " (the folder of a restore; not a link, not a file)",
                  errno);
  }
  // A restore that was stopped before it made its owner file left the folder
  // without one: whoever makes it first owns the folder.
  Fd owner(openat(restore.get(), "owner", O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  // O_EXCL lets just one of two settlings make the file; the other fails here.
  if (owner.get() < 0 && errno == ENOENT) {
    owner.reset(openat(restore.get(), "owner", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       kFileMode));
  }
  if (owner.get() < 0) return Failed("Cannot open " + shown + "/owner", errno);
  int error = SetFcntlLock(owner.get(), F_WRLCK, false);
  // POSIX allows either error for a lock that another process holds.
  if (error == EAGAIN || error == EACCES) {
    return Status::OfKind(Status::Kind::kBusy, HolderOf(owner.get()) + " is putting the files of " +
                                                   directory +
                                                   " in place; wait until it has ended");
  }
  if (error != 0) return Failed("Cannot lock " + shown + "/owner", error);
  std::vector<RestoreJournal::Aside> asides;
  std::vector<RestoreJournal::Place> places;
  bool found = false;
  Status status = ReadJournal(restore.get(), shown + "/journal", &found, &asides, &places);
  // The folder is left in place, so each later settling fails the same way until someone removes
  // it.
  if (!status.ok()) {
    return Status::OfKind(status.kind(), status.message() +
                                             "; the store may hold files of two times: restore "
                                             "it again after removing " +
                                             shown);
  }
  if (found) {
    Folders folders;
    status = OpenFolders(directory, &folders);
    bool back = Exists(restore.get(), "back");
    // The forward run keeps no old files: without the marker a later settling would go forward
    // too, so nothing would use them.
    if (status.ok())
      status = back ? MoveBack(folders, directory, asides, places)
                    : MoveForward(folders, directory, asides, places, false);
    // The journal stays after a failure, so the next settling can take up the remaining moves.
    if (!status.ok()) {
      return Status::OfKind(
          status.kind(),
          "A restore of " + directory + " that was stopped cannot be settled: " + status.message());
    }
    *done = back ? "A restore of " + directory +
                       " that was stopped while it undid its moves was undone: the store is as "
                       "it was before it"
                 : "A restore of " + directory +
                       " that was stopped while it put its files in place was finished (" +
                       std::to_string(places.size()) + " files)";
  } else {
    *done = "Removed what a restore of " + directory +
            " left when it was stopped before it moved any file; no file of the store was "
            "changed";
  }
  // Reached only after the moves succeeded and were synced, or when there were none; the owner
  // lock is still held.
  return RemoveFolder(store.get(), directory);
}

// Closing the descriptor gives up the lock but leaves the folder. Without Finish, the next
// SettleRestore removes an uncommitted restore and completes or undoes a committed one.
RestoreJournal::~RestoreJournal() {
  if (owner_fd_ >= 0) close(owner_fd_);
}

// Settling comes first, so a folder found at mkdirat below was made by another restore since then,
// and the answer is busy.
Status RestoreJournal::Begin(const std::string& directory, std::string* settled) {
  directory_ = directory;
  Status status = SettleRestore(directory, settled);
  if (!status.ok()) return status;
  Fd store(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  std::string shown = directory + "/" + kFolder;
  auto busy = [&] {
    return Status::OfKind(Status::Kind::kBusy,
                          "Another restore of " + directory + " began just now");
  };
  if (mkdirat(store.get(), kFolder, kFolderMode) != 0) {
    return errno == EEXIST ? busy() : Failed("Cannot make " + shown, errno);
  }
  Fd folder(OpenFolder(store.get(), kFolder));
  if (folder.get() < 0) return Failed("Cannot make " + shown, errno);
  // The set-group-ID bit makes files created in the folder take its group, which is the store's.
  TakeGroupOf(store.get(), folder.get(), kFolderMode | S_ISGID);
  // The folder is this restore's once it has made the owner file: a settling that
  // came first made it, and took the folder away.
  Fd owner(
      openat(folder.get(), "owner", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (owner.get() < 0)
    return errno == EEXIST || errno == ENOENT ? busy()
                                              : Failed("Cannot make " + shown + "/owner", errno);
  TakeGroupOf(store.get(), owner.get(), kFileMode);
  std::string pid = std::to_string(getpid()) + "\n";
  if (SetFcntlLock(owner.get(), F_WRLCK, false) != 0 ||
      pwrite(owner.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    return Failed("Cannot lock " + shown + "/owner", errno);
  }
  // Set only once the lock is held. Finish goes by it: after an earlier failure it leaves the
  // folder alone, after a later one it removes it.
  owner_fd_ = owner.release();
  for (const char* name : {"new", "old"}) {
    Fd made(mkdirat(folder.get(), name, kFolderMode) == 0 ? OpenFolder(folder.get(), name) : -1);
    if (made.get() < 0) return Failed("Cannot make " + shown + "/" + name, errno);
    TakeGroupOf(store.get(), made.get(), kFolderMode | S_ISGID);
  }
  return SyncFolder(store.get(), directory);
}

// The caller puts each file here under its place's name before Commit. MoveForward takes a name
// missing here for one already in place, so a forgotten file raises no error.
std::string RestoreJournal::NewFolder() const {
  return directory_ + "/" + kFolder + "/new";
}

Status RestoreJournal::Commit(const std::vector<Aside>& asides, const std::vector<Place>& places) {
  // All names are checked before anything is written; DecodeJournal would refuse a journal with
  // such a name, and the restore could not be settled.
  for (const Aside& aside : asides) {
    if (!UsableName(aside.name) || !UsableName(aside.new_name))
      return Status::Error("Cannot restore a file named \"" + aside.name + "\"");
  }
  for (const Place& place : places) {
    if (!UsableName(place.name))
      return Status::Error("Cannot restore a file named \"" + place.name + "\"");
  }
  Folders folders;
  Status status = OpenFolders(directory_, &folders);
  std::string shown = directory_ + "/" + kFolder;
  // Syncs the names in new/, not the contents of the files, before a journal can tell anyone to
  // move them.
  if (status.ok()) status = SyncFolder(folders.fresh.get(), shown + "/new");
  if (!status.ok()) return status;
  std::string text = EncodeJournal(asides, places);
  // Written under another name and renamed when complete, so that a stop halfway leaves no
  // journal, and settling just removes the folder.
  Fd fd(openat(folders.restore.get(), "journal.new",
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (fd.get() < 0) return Failed("Cannot write " + shown + "/journal", errno);
  TakeGroupOf(folders.store.get(), fd.get(), kFileMode);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot write " + shown + "/journal", errno);
    done += static_cast<size_t>(n);
  }
  // The contents are synced before the rename, so the name journal cannot reach the disk ahead of
  // its text.
  if (fsync(fd.get()) != 0 ||
      renameat(folders.restore.get(), "journal.new", folders.restore.get(), "journal") != 0) {
    return Failed("Cannot write " + shown + "/journal", errno);
  }
  status = SyncFolder(folders.restore.get(), shown);
  if (!status.ok()) return status;
  // Forward and Back work from these copies, not from the file, so both need a Commit that
  // succeeded.
  asides_ = asides;
  places_ = places;
  return Status::Ok();
}

// Keeps the replaced files in old/, so Back can still undo the moves, also after a failure
// partway.
Status RestoreJournal::Forward() {
  Folders folders;
  Status status = OpenFolders(directory_, &folders);
  if (!status.ok()) return status;
  return MoveForward(folders, directory_, asides_, places_, true);
}

Status RestoreJournal::Back() {
  Folders folders;
  Status status = OpenFolders(directory_, &folders);
  if (!status.ok()) return status;
  return MoveBack(folders, directory_, asides_, places_);
}

// Drops the journal and old/, so Back is no longer possible afterwards. Called before Forward, it
// abandons the restore with no store file moved.
Status RestoreJournal::Finish() {
  if (owner_fd_ < 0) return Status::Ok();  // the folder is not this restore's
  Fd store(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (store.get() < 0) return Failed("Cannot open the directory " + directory_, errno);
  Status status = RemoveFolder(store.get(), directory_);
  if (status.ok()) status = SyncFolder(store.get(), directory_);
  return status;
}

}  // namespace platform

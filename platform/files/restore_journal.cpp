/*
 * Moves a set of prepared files into a store directory so that a stop midway can be finished or
 * undone afterwards. A restore calls Begin, fills the folder NewFolder names, calls Commit to put
 * the list of moves on the disk, then Forward, Back if the moves are to be undone, and Finish.
 * Processes share the .restore folder: its owner file carries the running restore's lock, its
 * journal the moves, its back marker their direction. SettleRestore, which Begin calls first,
 * takes over a folder whose lock is free, carries out its journal if there is one, and removes it.
 */
#include "platform/files/restore_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files/fcntl_lock.h"
#include "platform/files/reported_calls.h"
#include "platform/files/tool_directory.h"

namespace platform {
namespace {

constexpr const char* kFolder = ".restore";
constexpr std::string_view kFirstLine = "zeb-restore journal 1";
constexpr mode_t kFileMode = 0660;
constexpr mode_t kFolderMode = 0770;
// No store has so many files; a longer journal is none a restore wrote.
constexpr off_t kMostJournalBytes = 1 << 20;

// A descriptor closed at the end of its scope.
class Fd {
 public:
  // Takes over fd; a negative one stands for none and is not closed.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it. Begin keeps the owner file open this
  // way after its own scope ends.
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

// O_NOFOLLOW refuses a symbolic link under the name and O_DIRECTORY anything that is not a folder.
int OpenFolder(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Links are not followed, so one that leads nowhere still counts as there. A name that cannot be
// looked up, for whatever reason, counts as absent.
bool Exists(int at, const std::string& name) {
  struct stat st;
  return fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A usable name stays inside its folder and fits a journal line: no slash, which parts the two
// fields, no line end, and no zero byte, where c_str() would cut it short. The length 3 is given
// because the literal itself holds that zero byte.
bool UsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

// A folder of a restore, open, and its path: for what is said, and for the file
// layers' models, to which every change below is reported (reported_calls.h).
struct Folder {
  Fd fd;
  std::string path;
  int get() const { return fd.get(); }
  std::string PathOf(const std::string& name) const { return path + "/" + name; }
};

// On failure errno says why.
Status OpenFolderIn(const Folder& at, const char* name, Folder* folder) {
  folder->fd.reset(OpenFolder(at.get(), name));
  // Set even when the open failed, since callers name the path in their messages.
  folder->path = at.PathOf(name);
  if (folder->get() >= 0) return Status::Ok();
  // Building the message may change errno, and callers compare it with ENOENT afterwards, so it is
  // saved and put back.
  int error = errno;
  Status failed = Failed("Cannot open " + folder->path, error);
  errno = error;
  return failed;
}

int Rename(const Folder& from, const std::string& name, const Folder& to,
           const std::string& new_name) {
  return ReportedRename(from.get(), name.c_str(), to.get(), new_name.c_str(), from.PathOf(name),
                        to.PathOf(new_name));
}

int Remove(const Folder& at, const std::string& name, int flags = 0) {
  return ReportedUnlink(at.get(), name.c_str(), flags, at.PathOf(name));
}

// Without O_EXCL in flags a file already there is simply opened. O_EXCL is added for the owner
// file, where making it decides whose folder it is.
int Create(const Folder& at, const std::string& name, int flags) {
  return ReportedOpen(at.get(), name.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode,
                      at.PathOf(name));
}

// The folders of a restore: the directory, .restore, and new/ and old/ in it.
struct Folders {
  Folder store;
  Folder restore;
  Folder fresh;
  Folder old;
};

// The directory itself may be reached through a symbolic link, unlike .restore and the folders in
// it. Both new/ and old/ must be there, or the moves do not start.
Status OpenFolders(const std::string& directory, Folders* folders) {
  folders->store.fd.reset(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folders->store.path = directory;
  if (folders->store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  Status status = OpenFolderIn(folders->store, kFolder, &folders->restore);
  if (status.ok() && (!OpenFolderIn(folders->restore, "new", &folders->fresh).ok() ||
                      !OpenFolderIn(folders->restore, "old", &folders->old).ok())) {
    status = Failed("Cannot open the folders of " + folders->restore.path, errno);
  }
  return status;
}

Status SyncFolder(const Folder& folder) {
  if (!ReportedFlushNames(folder.get(), folder.path))
    return Failed("Cannot write " + folder.path, errno);
  return Status::Ok();
}

// The owner and group the folder passes on: files made in the restore belong to the
// store's group whether or not the directory hands it on by itself.
void TakeGroupOf(int folder, int fd, mode_t mode) {
  struct stat st;
  if (fstat(folder, &st) == 0) fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  // The mode is set outright because the umask may have taken bits away when the file or folder
  // was made.
  fchmod(fd, mode);
}

// One line for each move, asides before places, as MoveForward makes them. Setting PAY.DAT aside
// as PAY.OLD and then placing a new PAY.DAT gives "aside PAY.DAT/PAY.OLD" and "place PAY.DAT/0";
// the 0 says that no file is replaced, the name being free by then.
std::string EncodeJournal(const std::vector<RestoreJournal::Aside>& asides,
                          const std::vector<RestoreJournal::Place>& places) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const auto& aside : asides) text += "aside " + aside.name + "/" + aside.new_name + "\n";
  for (const auto& place : places)
    text += "place " + place.name + "/" + (place.replaces ? "1" : "0") + "\n";
  return text;
}

// Refuses the whole text at the first line that does not fit. The vectors may already hold the
// lines before it, so they count only when the result is true.
bool DecodeJournal(std::string_view text, std::vector<RestoreJournal::Aside>* asides,
                   std::vector<RestoreJournal::Place>* places) {
  size_t end = text.find('\n');
  if (end == std::string_view::npos || text.substr(0, end) != kFirstLine) return false;
  text.remove_prefix(end + 1);
  while (!text.empty()) {
    end = text.find('\n');
    // The last line needs its line end too, so a text cut off within a line is refused.
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // The first blank ends the kind and the last slash parts the fields, so names may hold blanks:
    // in "place MY FILE/1" the blank is at 5, the slash at 13, and the name is the 7 characters
    // between them. An extra slash lands in the first field, which UsableName then refuses.
    size_t blank = line.find(' ');
    size_t slash = line.rfind('/');
    if (blank == std::string_view::npos || slash == std::string_view::npos || slash < blank)
      return false;
    std::string_view kind = line.substr(0, blank);
    std::string first(line.substr(blank + 1, slash - blank - 1));
    std::string second(line.substr(slash + 1));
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

// A missing journal is an ordinary result: Ok, with *found false. One that is there but cannot be
// read or decoded fails, since it may stand for moves half made.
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
  if (!S_ISREG(st.st_mode) || st.st_size > kMostJournalBytes)
    return Status::Damaged(shown + " is no journal a restore wrote");
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = pread(fd.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot read " + shown, errno);
    // The file ended before the size fstat gave; what was read must still decode.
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
// old/, on the disk before any file takes its place, so that Back can undo the move
// whatever of it a power cut keeps.
Status MoveForward(const Folders& folders, const std::vector<RestoreJournal::Aside>& asides,
                   const std::vector<RestoreJournal::Place>& places, bool keep_old) {
  const Folder& store = folders.store;
  for (const auto& aside : asides) {
    // These tests let the moves be run again after a stop. Once PAY.DAT has become PAY.OLD and a
    // new PAY.DAT has taken its name, both exist, and a second rename would put the new file over
    // the old one.
    if (!Exists(store.get(), aside.name) || Exists(store.get(), aside.new_name)) continue;
    if (Rename(store, aside.name, store, aside.new_name) != 0)
      return Failed("Cannot set aside " + store.PathOf(aside.name), errno);
  }
  bool kept = false;
  for (const auto& place : places) {
    // A file gone from new/ is in place already, so the store's name now means the new file and
    // must not be kept as the old one. A name found in old/ was linked earlier, and linking it
    // again would fail.
    if (!keep_old || !place.replaces || !Exists(folders.fresh.get(), place.name) ||
        Exists(folders.old.get(), place.name)) {
      continue;
    }
    // A link, not a rename, so that the store's name stays on the old file until the new one
    // replaces it. A place whose name was just set aside must not claim to replace a file: nothing
    // is left there to link.
    if (ReportedLink(store.get(), place.name.c_str(), folders.old.get(), place.name.c_str(),
                     store.PathOf(place.name), folders.old.PathOf(place.name)) != 0) {
      return Failed("Cannot keep the file " + store.PathOf(place.name) + " it replaces", errno);
    }
    kept = true;
  }
  if (kept) {
    Status synced = SyncFolder(folders.old);
    if (!synced.ok()) return synced;
  }
  for (const auto& place : places) {
    if (!Exists(folders.fresh.get(), place.name)) continue;  // in its place already
    if (Rename(folders.fresh, place.name, store, place.name) != 0)
      return Failed("Cannot put " + store.PathOf(place.name) + " in place", errno);
  }
  // Done even when no file had to be moved, so that names an earlier, stopped run left unflushed
  // reach the disk. The store goes first: the files' new names are flushed before their removal
  // from new/.
  Status synced = SyncFolder(store);
  if (synced.ok()) synced = SyncFolder(folders.fresh);
  return synced;
}

// Works in the opposite order, places before asides, because a name that a new file took must be
// free before the file set aside can have it back. new/ tells which places were moved: a file
// still there never was.
Status MoveBack(const Folders& folders, const std::vector<RestoreJournal::Aside>& asides,
                const std::vector<RestoreJournal::Place>& places) {
  const Folder& store = folders.store;
  // The marker is flushed before the first move back, so that a settling after a stop here goes on
  // backwards instead of forwards. A marker left by an earlier try is simply opened.
  Fd marker(Create(folders.restore, "back", O_WRONLY));
  if (marker.get() < 0) return Failed("Cannot undo the restore in " + store.path, errno);
  Status status = SyncFolder(folders.restore);
  if (!status.ok()) return status;
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    if (Exists(folders.fresh.get(), place->name)) continue;  // never moved
    if (place->replaces) {
      // The rename puts the old file over the new one in a single step. With nothing in old/ there
      // is nothing to put back, and the store's file stays.
      if (Exists(folders.old.get(), place->name) &&
          Rename(folders.old, place->name, store, place->name) != 0) {
        return Failed("Cannot put the old " + store.PathOf(place->name) + " back", errno);
      }
    } else if (Remove(store, place->name) != 0 && errno != ENOENT) {
      return Failed("Cannot remove the restored " + store.PathOf(place->name), errno);
    }
  }
  for (auto aside = asides.rbegin(); aside != asides.rend(); ++aside) {
    // Passed over if the file was never set aside, or if its old name is in use, since the rename
    // would overwrite what is there.
    if (!Exists(store.get(), aside->new_name) || Exists(store.get(), aside->name)) continue;
    if (Rename(store, aside->new_name, store, aside->name) != 0)
      return Failed("Cannot give " + store.PathOf(aside->new_name) + " its name back", errno);
  }
  return SyncFolder(store);
}

// Empties the folder at/name of what a restore put there, and removes it: files, and
// the folders a check of the new files may have made in them (a lock folder).
Status RemoveTree(const Folder& at, const char* name, int depth = 0) {
  Folder folder;
  if (!OpenFolderIn(at, name, &folder).ok())
    return errno == ENOENT ? Status::Ok() : Failed("Cannot remove " + folder.path, errno);
  // closedir closes the descriptor the listing was given, so it gets a copy and folder keeps its
  // own for the removals below.
  DIR* listing = fdopendir(dup(folder.get()));
  if (listing == nullptr) return Failed("Cannot remove " + folder.path, errno);
  // The names are collected before any is removed, because removing entries during readdir can
  // upset the listing.
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(listing)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  closedir(listing);
  Status status;
  for (const std::string& inner : names) {
    if (Remove(folder, inner) == 0 || errno == ENOENT) continue;
    // A folder shows itself by EISDIR when it is unlinked as a file. From new/ at depth 0, new/a
    // is emptied at depth 1 and new/a/b at depth 2; a folder inside that one is not entered, and
    // the removal fails.
    Status removed = errno == EISDIR && depth < 2
                         ? RemoveTree(folder, inner.c_str(), depth + 1)
                         : Failed("Cannot remove " + folder.PathOf(inner), errno);
    // The first failure is the one returned, but the other names are still tried.
    if (status.ok()) status = removed;
  }
  if (status.ok() && Remove(at, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
    status = Failed("Cannot remove " + folder.path, errno);
  return status;
}

// Removes the folder: the journal first, so that what stays is never taken for a
// restore to finish.
Status RemoveFolder(const Folder& store) {
  Folder restore;
  if (!OpenFolderIn(store, kFolder, &restore).ok())
    return errno == ENOENT ? Status::Ok() : Failed("Cannot remove " + restore.path, errno);
  if (Remove(restore, "journal") != 0 && errno != ENOENT)
    return Failed("Cannot remove " + restore.PathOf("journal"), errno);
  // The journal's removal is flushed before new/ and old/ are emptied, so that a power cut cannot
  // bring back a journal whose files are gone.
  Status status = SyncFolder(restore);
  if (status.ok()) status = RemoveTree(restore, "new");
  if (status.ok()) status = RemoveTree(restore, "old");
  // back goes after the journal: were it removed first, a stop in between would leave a journal
  // that reads as one to finish forwards. owner goes last, so that the lock's file is there while
  // the rest is removed.
  for (const char* name : {"back", "journal.new", "owner"}) {
    if (status.ok() && Remove(restore, name) != 0 && errno != ENOENT)
      status = Failed("Cannot remove " + restore.PathOf(name), errno);
  }
  if (status.ok() && Remove(store, kFolder, AT_REMOVEDIR) != 0 && errno != ENOENT)
    status = Failed("Cannot remove " + restore.path, errno);
  return status;
}

// Begin writes its process number and a line end to the owner file, so "1234\n" gives "a restore
// (process 1234)". An empty or unreadable file, or one with anything but digits in it, gives "a
// restore".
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

// done may be null. It is left empty when there is no .restore folder, and otherwise tells what
// became of the stopped restore once its moves have succeeded.
Status SettleRestore(const std::string& given, std::string* done) {
  // Named in full in what is said: a station settles ".".
  const std::string directory = AbsolutePath(given);
  std::string said;
  if (done == nullptr) done = &said;
  done->clear();
  Folder store;
  store.fd.reset(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  store.path = directory;
  if (store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  Folder restore;
  if (!OpenFolderIn(store, kFolder, &restore).ok()) {
    if (errno == ENOENT) return Status::Ok();
    return Failed(
        "Cannot open " + restore.path + " (the folder of a restore; not a link, not a file)",
        errno);
  }
  const std::string& shown = restore.path;
  // A restore that was stopped before it made its owner file left the folder
  // without one: whoever makes it first owns the folder.
  Fd owner(openat(restore.get(), "owner", O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (owner.get() < 0 && errno == ENOENT) owner.reset(Create(restore, "owner", O_RDWR | O_EXCL));
  if (owner.get() < 0) return Failed("Cannot open " + shown + "/owner", errno);
  // The lock, not the folder, tells a running restore from a stopped one, for the system drops it
  // when the process ends in whatever way. A lock held elsewhere is reported as kBusy.
  int error = SetFcntlLock(owner.get(), F_WRLCK, false);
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
  // The folder is left as it is: without a readable list of moves neither direction can be carried
  // out.
  if (!status.ok()) {
    return Status::OfKind(status.kind(), status.message() +
                                             "; the store may hold files of two times: restore "
                                             "it again after removing " +
                                             shown);
  }
  if (found) {
    Folders folders;
    status = OpenFolders(directory, &folders);
    // The marker picks the direction. Going forward, keep_old is false: a settling does not turn
    // back, so the replaced files need no second name.
    bool back = Exists(restore.get(), "back");
    if (status.ok())
      status =
          back ? MoveBack(folders, asides, places) : MoveForward(folders, asides, places, false);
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
  return RemoveFolder(store);
}

// Undoes nothing and removes nothing. A restore dropped before Finish leaves .restore behind, and
// the next settling decides by the journal and marker in it.
RestoreJournal::~RestoreJournal() {
  if (owner_fd_ >= 0) close(owner_fd_);
}

// What a stopped restore left is settled first, since the folder must be made anew here. settled
// receives SettleRestore's account of it.
Status RestoreJournal::Begin(const std::string& directory, std::string* settled) {
  directory_ = directory;
  Status status = SettleRestore(directory, settled);
  if (!status.ok()) return status;
  Folder store;
  store.fd.reset(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  store.path = directory;
  if (store.get() < 0) return Failed("Cannot open the directory " + directory, errno);
  const std::string shown = store.PathOf(kFolder);
  auto busy = [&] {
    return Status::OfKind(Status::Kind::kBusy,
                          "Another restore of " + directory + " began just now");
  };
  // Making a folder succeeds for one process only, so of two restores that begin together the
  // other gets EEXIST and is told the store is busy.
  if (ReportedMakeFolder(store.get(), kFolder, kFolderMode, shown) != 0) {
    return errno == EEXIST ? busy() : Failed("Cannot make " + shown, errno);
  }
  Folder folder;
  if (!OpenFolderIn(store, kFolder, &folder).ok()) return Failed("Cannot make " + shown, errno);
  TakeGroupOf(store.get(), folder.get(), kFolderMode | S_ISGID);
  // The folder is this restore's once it has made the owner file: a settling that
  // came first made it, and took the folder away.
  Fd owner(Create(folder, "owner", O_RDWR | O_EXCL));
  if (owner.get() < 0)
    return errno == EEXIST || errno == ENOENT ? busy()
                                              : Failed("Cannot make " + shown + "/owner", errno);
  TakeGroupOf(store.get(), owner.get(), kFileMode);
  std::string pid = std::to_string(getpid()) + "\n";
  if (SetFcntlLock(owner.get(), F_WRLCK, false) != 0 ||
      !ReportedWrite(owner.get(), 0, pid, folder.PathOf("owner"))) {
    return Failed("Cannot lock " + shown + "/owner", errno);
  }
  // Kept before new/ and old/ are made, so that Finish can still remove the folder if one of them
  // fails. While owner_fd_ is unset Finish touches nothing.
  owner_fd_ = owner.release();
  for (const char* name : {"new", "old"}) {
    Folder made;
    if (ReportedMakeFolder(folder.get(), name, kFolderMode, folder.PathOf(name)) != 0 ||
        !OpenFolderIn(folder, name, &made).ok()) {
      return Failed("Cannot make " + folder.PathOf(name), errno);
    }
    TakeGroupOf(store.get(), made.get(), kFolderMode | S_ISGID);
  }
  return SyncFolder(store);
}

// The new files go here under the names that Commit's places give. Commit flushes the names in
// this folder but not the files' data, which is for their writer to flush beforehand.
std::string RestoreJournal::NewFolder() const {
  return directory_ + "/" + kFolder + "/new";
}

// From here on a stopped restore is finished by the next settling instead of being thrown away, so
// the new files must be complete. A name the journal cannot hold is refused before anything is
// written.
Status RestoreJournal::Commit(const std::vector<Aside>& asides, const std::vector<Place>& places) {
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
  if (status.ok()) status = SyncFolder(folders.fresh);
  if (!status.ok()) return status;
  const Folder& restore = folders.restore;
  const std::string shown = restore.PathOf("journal");
  std::string text = EncodeJournal(asides, places);
  Fd fd(Create(restore, "journal.new", O_WRONLY | O_TRUNC));
  if (fd.get() < 0) return Failed("Cannot write " + shown, errno);
  TakeGroupOf(folders.store.get(), fd.get(), kFileMode);
  // Written and flushed under another name first, so that a file called journal is a whole one.
  // The rename is what commits the restore.
  if (!ReportedWrite(fd.get(), 0, text, restore.PathOf("journal.new")) ||
      !ReportedFlush(fd.get(), restore.PathOf("journal.new")) ||
      Rename(restore, "journal.new", restore, "journal") != 0) {
    return Failed("Cannot write " + shown, errno);
  }
  status = SyncFolder(restore);
  if (!status.ok()) return status;
  // Forward and Back work from these lists, so before a successful Commit they have no moves to
  // make.
  asides_ = asides;
  places_ = places;
  return Status::Ok();
}

// Keeps the replaced files in old/, as Back may follow. A failure midway leaves the moves made so
// far in place.
Status RestoreJournal::Forward() {
  Folders folders;
  Status status = OpenFolders(directory_, &folders);
  if (!status.ok()) return status;
  return MoveForward(folders, asides_, places_, true);
}

// May follow a Forward that failed midway, as places still in new/ are passed over. Finish is
// needed afterwards to remove the journal and marker.
Status RestoreJournal::Back() {
  Folders folders;
  Status status = OpenFolders(directory_, &folders);
  if (!status.ok()) return status;
  return MoveBack(folders, asides_, places_);
}

// Ends a restore that went forward or back. old/ goes with the folder, so Back is no longer
// possible afterwards.
Status RestoreJournal::Finish() {
  if (owner_fd_ < 0) return Status::Ok();  // the folder is not this restore's
  Folder store;
  store.fd.reset(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  store.path = directory_;
  if (store.get() < 0) return Failed("Cannot open the directory " + directory_, errno);
  Status status = RemoveFolder(store);
  if (status.ok()) status = SyncFolder(store);
  return status;
}

}  // namespace platform

/*
 * Keeps a numbered model of the files in one directory and replays it to build the disk a power
 * cut would leave. The constructor reads the starting state and then hooks itself in; from there
 * Change, Flush and Made turn the file layers' calls into events and keep the names, folders and
 * lengths of the moment up to date. Files go by the model's number rather than by name, so content
 * follows a file through renames and links. Rebuild needs the starting state and the event list,
 * not the directory's present content, so one recording can be rebuilt for many cuts after Stop.
 */
#include "tests/support/power_loss.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace testing_support {
namespace {

// Sectors are counted from the start of the file, not of the write, so even a short write can be
// torn where it crosses a boundary.
constexpr long long kSector = 512;

// A path that does not resolve, such as that of a folder not made yet, comes back as it was given.
// The buffer from realpath is malloc'ed, hence the free.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  return result;
}

// Device and inode together identify a file whatever it is called, so two hard links give the same
// pair.
std::pair<unsigned long long, unsigned long long> InodeOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writing past the end fills the gap with zeros, as a file system does: 2 bytes put at offset 5 of
// a 3-byte file make it 7 bytes long, with bytes 3 and 4 zero.
void Put(std::string* content, long long offset, std::string_view data) {
  size_t end = static_cast<size_t>(offset) + data.size();
  if (content->size() < end) content->resize(end, '\0');
  std::copy(data.begin(), data.end(), content->begin() + offset);
}

// The folder a name lies in: "" for the directory.
std::string ParentOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash);
}

}  // namespace

// The hook goes in last, so that reading the starting state is not itself recorded.
PowerLoss::PowerLoss(const std::string& directory, std::vector<std::string> folders)
    : directory_(RealPath(directory)), folders_(folders.begin(), folders.end()) {
  ReadFolder("");
  // The set is sorted, so ".restore" comes before ".restore/new" and a parent is already in
  // initial_folders_ when its child asks for it.
  for (const std::string& folder : folders_) {
    struct stat st;
    std::string path = directory_ + "/" + folder;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (ParentOf(folder).empty() || initial_folders_.contains(ParentOf(folder)))) {
      initial_folders_.insert(folder);
    }
  }
  for (const std::string& folder : initial_folders_) ReadFolder(folder);
  // The initial maps stay as they are for Rebuild; these copies follow the program.
  names_now_ = initial_names_;
  folders_now_ = initial_folders_;
  before_ = platform::InstalledFileFaults();
  platform::InstallFileFaults(this);
  recording_ = true;
}

void PowerLoss::ReadFolder(const std::string& folder) {
  std::string at = folder.empty() ? directory_ : directory_ + "/" + folder;
  DIR* listing = opendir(at.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = folder.empty() ? entry->d_name : folder + "/" + entry->d_name;
    std::string path = directory_ + "/" + name;
    struct stat st;
    // lstat does not follow links, so symbolic links are passed over along with folders, "." and
    // "..".
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // emplace leaves a known inode's entry alone: a second hard link gets the number of the first,
    // and the content is read once.
    auto [known, made] = files_by_inode_.emplace(InodeOf(st), next_file_);
    if (made) {
      initial_content_[next_file_] = ReadAll(path);
      length_now_[next_file_] = st.st_size;
      ++next_file_;
    }
    initial_names_[name] = known->second;
  }
  closedir(listing);
}

PowerLoss::~PowerLoss() {
  Stop();
}

// The flag makes a second call harmless: the destructor after a test's own Stop does not put
// before_ back again over faults installed since.
void PowerLoss::Stop() {
  if (recording_) platform::InstallFileFaults(before_);
  recording_ = false;
}

int PowerLoss::flushes() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [](const Event& event) {
    return event.kind == Kind::kFlush || event.kind == Kind::kFlushNames;
  }));
}

// Goes by the open file's inode, so a descriptor is still recognised after its file was renamed or
// removed.
int PowerLoss::FileOf(int fd) const {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  auto found = files_by_inode_.find(InodeOf(st));
  return found == files_by_inode_.end() ? -1 : found->second;
}

bool PowerLoss::FolderName(std::string_view host_path, std::string* name) const {
  std::string real = RealPath(std::string(host_path));
  if (real == directory_) {
    name->clear();
    return true;
  }
  // The slash in the prefix keeps a neighbour out: "/tmp/ab" does not lie in "/tmp/a".
  if (real.rfind(directory_ + "/", 0) != 0) return false;
  *name = real.substr(directory_.size() + 1);
  return folders_.contains(*name);
}

// Resolves the folder part alone. The last part may not exist yet, or may be a link whose own name
// is meant.
std::string PowerLoss::NameIn(std::string_view host_path) const {
  std::string path(host_path);
  size_t slash = path.rfind('/');
  // "x" lies in ".", "/x" in "/", and "/a/x" in "/a".
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string within;
  if (!FolderName(folder, &within)) return "";
  std::string leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return within.empty() ? leaf : within + "/" + leaf;
}

// Returns true and leaves *length as it came, whether or not the change concerns the model.
bool PowerLoss::Change(const platform::FileChange& change, size_t* length) {
  using K = platform::FileChange::Kind;
  switch (change.kind) {
    case K::kWrite: {
      int file = FileOf(change.fd);
      if (file < 0) break;
      // The data is copied, because the event must outlive the caller's buffer.
      events_.push_back({Kind::kWrite, file, change.offset,
                         std::string(static_cast<const char*>(change.data), *length), "", ""});
      length_now_[file] =
          std::max(length_now_[file], change.offset + static_cast<long long>(*length));
      break;
    }
    case K::kCut: {
      int file = FileOf(change.fd);
      if (file < 0) break;
      events_.push_back({Kind::kCut, file, change.offset, "", "", ""});
      length_now_[file] = change.offset;
      break;
    }
    case K::kRemove: {
      std::string name = NameIn(change.path);
      // A name the model does not hold leaves no event, so the number of possible cuts counts
      // changes to known files.
      if (name.empty() || !names_now_.contains(name)) break;
      events_.push_back({Kind::kRemove, -1, 0, "", name, ""});
      names_now_.erase(name);
      break;
    }
    case K::kRename:
    case K::kLink: {
      std::string from = NameIn(change.path);
      std::string to = NameIn(change.to);
      if (from.empty() || to.empty() || !names_now_.contains(from)) break;
      bool rename = change.kind == K::kRename;
      events_.push_back({rename ? Kind::kRename : Kind::kLink, -1, 0, "", from, to});
      // The new name takes over the source's number. A file it named before keeps its content
      // under its own number, so a cut that loses the rename brings the old file back.
      names_now_[to] = names_now_[from];
      if (rename) names_now_.erase(from);
      break;
    }
    case K::kMakeFolder: {
      std::string name = NameIn(change.path);
      // Folders the test did not name are ignored, as is one that is there already.
      if (!folders_.contains(name) || folders_now_.contains(name)) break;
      events_.push_back({Kind::kMakeFolder, -1, 0, "", name, ""});
      folders_now_.insert(name);
      break;
    }
    case K::kRemoveFolder: {
      std::string name = NameIn(change.path);
      if (!folders_now_.contains(name)) break;
      events_.push_back({Kind::kRemoveFolder, -1, 0, "", name, ""});
      folders_now_.erase(name);
      break;
    }
    case K::kMake:  // recorded once made (Made)
    case K::kFlush:
    case K::kFlushNames:
      break;
  }
  return true;
}

bool PowerLoss::Flush(const platform::FileChange& change) {
  if (change.kind == platform::FileChange::Kind::kFlushNames) {
    std::string folder;
    // The name may rightly be empty here, meaning the directory itself, so the bool result decides
    // and not the string.
    if (FolderName(change.path, &folder))
      events_.push_back({Kind::kFlushNames, -1, 0, "", folder, ""});
    return true;
  }
  int file = FileOf(change.fd);
  if (file >= 0) events_.push_back({Kind::kFlush, file, 0, "", "", ""});
  return true;
}

void PowerLoss::Made(const platform::FileChange& change) {
  std::string name = NameIn(change.path);
  struct stat st;
  if (name.empty() || fstat(change.fd, &st) != 0) return;
  auto now = names_now_.find(name);
  if (now == names_now_.end()) {
    // A new file, whatever number its inode had before (a removed file's may come back).
    int file = next_file_++;
    files_by_inode_[InodeOf(st)] = file;
    names_now_[name] = file;
    length_now_[file] = 0;
    events_.push_back({Kind::kMake, file, 0, "", name, ""});
    return;
  }
  // Opened where it was; emptied if it was opened to be.
  if (st.st_size == 0 && length_now_[now->second] != 0) {
    // The emptying is recorded as a cut to 0, which a power loss may keep or lose like another
    // cut. A file the model already has at length 0 adds no event.
    events_.push_back({Kind::kCut, now->second, 0, "", "", ""});
    length_now_[now->second] = 0;
  }
}

// A mapped read changes nothing on the disk, so there is nothing to record.
platform::Status PowerLoss::BeforeMappedRead(const std::string&, int) {
  return platform::Status::Ok();
}

// Works in four steps: replay the events before the cut, settle each file's bytes, settle the
// names and folders, then clear the directory and write the result. Random choices are drawn while
// walking maps in key order, so a generator in the same state leads to the same disk.
void PowerLoss::Rebuild(int cut, Fate fate, std::mt19937& random, bool flushes_hold) const {
  // The disk's state at the cut: what the last flushes made lasting, and what came
  // after them, still to be decided.
  std::map<int, std::string> lasting = initial_content_;
  // These point into events_, which must not grow meanwhile; that is why recording has to be
  // stopped.
  std::map<int, std::vector<const Event*>> unflushed;
  std::map<int, std::string> now = initial_content_;
  // The name changes, and the folders each one touches.
  std::vector<const Event*> name_changes;
  // A link changes the folder of its new name alone, a rename those of both names. A rename within
  // one folder yields a single entry, which the count of touched folders below relies on.
  auto folders_of = [](const Event& event) {
    std::set<std::string> touched = {ParentOf(event.name)};
    if (event.kind == Kind::kLink) touched = {ParentOf(event.to)};
    if (event.kind == Kind::kRename) touched.insert(ParentOf(event.to));
    return touched;
  };
  for (int i = 0; i < cut && i < events(); ++i) {
    const Event& event = events_[static_cast<size_t>(i)];
    switch (event.kind) {
      case Kind::kWrite:
        Put(&now[event.file], event.offset, event.data);
        unflushed[event.file].push_back(&event);
        break;
      case Kind::kCut:
        now[event.file].resize(static_cast<size_t>(event.offset), '\0');
        unflushed[event.file].push_back(&event);
        break;
      case Kind::kFlush:
        if (!flushes_hold) break;
        // A flush makes the file's whole content of that moment lasting, so its earlier changes
        // have nothing left to decide.
        lasting[event.file] = now[event.file];
        unflushed[event.file].clear();
        break;
      case Kind::kMake:
      case Kind::kRemove:
      case Kind::kRename:
      case Kind::kLink:
      case Kind::kMakeFolder:
      case Kind::kRemoveFolder:
      case Kind::kFlushNames:
        name_changes.push_back(&event);
        break;
    }
  }

  std::bernoulli_distribution coin(0.5);
  // The coin is tossed for kRandom alone; the other two fates are fixed and use no random numbers
  // here.
  auto keep = [&] { return fate == Fate::kAllKept || (fate == Fate::kRandom && coin(random)); };
  std::map<int, std::string> content = lasting;
  for (const auto& [file, changes] : unflushed) {
    std::string& bytes = content[file];
    for (const Event* change : changes) {
      if (change->kind == Kind::kCut) {
        if (keep()) bytes.resize(static_cast<size_t>(change->offset), '\0');
        continue;
      }
      // With kRandom half of the writes are torn, a quarter kept whole and a quarter lost whole.
      // Cuts are not torn.
      bool torn = fate == Fate::kRandom && coin(random);
      if (!torn) {
        if (keep()) Put(&bytes, change->offset, change->data);
        continue;
      }
      long long end = change->offset + static_cast<long long>(change->data.size());
      for (long long at = change->offset; at < end;) {
        // A write of 600 bytes at offset 500 ends at 1100 and falls into the pieces 500 to 512,
        // 512 to 1024 and 1024 to 1100, each with a toss of its own.
        long long piece_end = std::min(end, (at / kSector + 1) * kSector);
        if (coin(random)) {
          Put(&bytes, at,
              std::string_view(change->data)
                  .substr(static_cast<size_t>(at - change->offset),
                          static_cast<size_t>(piece_end - at)));
        }
        at = piece_end;
      }
    }
  }

  // Which name changes the disk holds: those a later flush of a folder they touch
  // made lasting, and of each folder's others the first k.
  std::set<const Event*> lasting_names;
  std::map<std::string, std::vector<const Event*>> pending;  // by folder, in order
  for (const Event* event : name_changes) {
    if (event->kind == Kind::kFlushNames) {
      if (!flushes_hold) continue;
      // A rename across two folders also stays in the other folder's pending list, but being in
      // this set outweighs whatever is drawn there.
      for (const Event* before : pending[event->name]) lasting_names.insert(before);
      pending[event->name].clear();
      continue;
    }
    for (const std::string& folder : folders_of(*event)) pending[folder].push_back(event);
  }
  std::map<const Event*, int> kept_in;  // of the folders it touches, those that keep it
  for (const auto& [folder, changes] : pending) {
    // Both ends of the range can be drawn: of 3 pending changes 0, 1, 2 or 3 are kept.
    size_t kept = fate == Fate::kAllKept ? changes.size()
                  : fate == Fate::kAllLost
                      ? 0
                      : std::uniform_int_distribution<size_t>(0, changes.size())(random);
    for (size_t i = 0; i < kept; ++i) ++kept_in[changes[i]];
  }
  std::map<std::string, int> final_names = initial_names_;
  std::set<std::string> final_folders = initial_folders_;
  for (const Event* event : name_changes) {
    if (event->kind == Kind::kFlushNames) continue;
    int touched = static_cast<int>(folders_of(*event).size());
    // An unflushed rename from "a" to ".restore/a" touches two folders. Kept by one of them it
    // counts 1 of 2 and is dropped whole, so the file never ends up half moved.
    if (!lasting_names.contains(event) && kept_in[event] < touched) continue;
    auto from = final_names.find(event->name);
    switch (event->kind) {
      case Kind::kMake:
        final_names[event->name] = event->file;
        break;
      case Kind::kRemove:
        final_names.erase(event->name);
        break;
      case Kind::kRename:
      case Kind::kLink:
        // The source can be missing when the change that made it was lost; then there is nothing
        // to move.
        if (from == final_names.end()) break;
        final_names[event->to] = from->second;
        if (event->kind == Kind::kRename) final_names.erase(event->name);
        break;
      case Kind::kMakeFolder:
        final_folders.insert(event->name);
        break;
      case Kind::kRemoveFolder:
        final_folders.erase(event->name);
        break;
      default:
        break;
    }
  }
  // What lies in a folder the disk does not hold is gone with it (shallow first).
  for (auto folder = final_folders.begin(); folder != final_folders.end();) {
    // Sorted order puts a parent first, so when ".restore" goes, ".restore/new" finds it missing
    // and goes too.
    std::string parent = ParentOf(*folder);
    folder = parent.empty() || final_folders.contains(parent) ? std::next(folder)
                                                              : final_folders.erase(folder);
  }
  std::erase_if(final_names, [&](const auto& entry) {
    std::string parent = ParentOf(entry.first);
    return !parent.empty() && !final_folders.contains(parent);
  });

  // The names are gathered before the first unlink, because what readdir returns for entries
  // removed during the listing is unspecified.
  DIR* folder = opendir(directory_.c_str());
  if (folder != nullptr) {
    std::vector<std::string> present;
    while (dirent* entry = readdir(folder)) {
      struct stat st;
      std::string path = directory_ + "/" + entry->d_name;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) present.push_back(path);
    }
    closedir(folder);
    for (const std::string& path : present) unlink(path.c_str());
  }
  std::error_code ignored;
  for (const std::string& named : folders_) {
    // Removing a top folder takes the named folders beneath it along.
    if (ParentOf(named).empty()) std::filesystem::remove_all(directory_ + "/" + named, ignored);
  }
  for (const std::string& made : final_folders) {  // a folder before what it holds
    mkdir((directory_ + "/" + made).c_str(), 0770);
  }
  // Names that share a number are each written as a file of their own with the same bytes.
  for (const auto& [name, file] : final_names) {
    std::ofstream out(directory_ + "/" + name, std::ios::binary | std::ios::trunc);
    const std::string& bytes = content[file];
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace testing_support

#include "tests/support/power_loss.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace testing_support {
namespace {

constexpr long long kSector = 512;

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  return result;
}

std::pair<unsigned long long, unsigned long long> InodeOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Put(std::string* content, long long offset, std::string_view data) {
  size_t end = static_cast<size_t>(offset) + data.size();
  if (content->size() < end) content->resize(end, '\0');
  std::copy(data.begin(), data.end(), content->begin() + offset);
}

}  // namespace

PowerLoss::PowerLoss(const std::string& directory) : directory_(RealPath(directory)) {
  DIR* folder = opendir(directory_.c_str());
  if (folder != nullptr) {
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      std::string path = directory_ + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      auto [known, made] = files_by_inode_.emplace(InodeOf(st), next_file_);
      if (made) {
        initial_content_[next_file_] = ReadAll(path);
        length_now_[next_file_] = st.st_size;
        ++next_file_;
      }
      initial_names_[name] = known->second;
    }
    closedir(folder);
  }
  names_now_ = initial_names_;
  before_ = platform::InstalledFileFaults();
  platform::InstallFileFaults(this);
  recording_ = true;
}

PowerLoss::~PowerLoss() {
  Stop();
}

void PowerLoss::Stop() {
  if (recording_) platform::InstallFileFaults(before_);
  recording_ = false;
}

int PowerLoss::flushes() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [](const Event& event) {
    return event.kind == Kind::kFlush || event.kind == Kind::kFlushNames;
  }));
}

int PowerLoss::FileOf(int fd) const {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  auto found = files_by_inode_.find(InodeOf(st));
  return found == files_by_inode_.end() ? -1 : found->second;
}

std::string PowerLoss::NameIn(std::string_view host_path) const {
  std::string path(host_path);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  if (RealPath(folder) != directory_) return "";
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool PowerLoss::Change(const platform::FileChange& change, size_t* length) {
  using K = platform::FileChange::Kind;
  switch (change.kind) {
    case K::kWrite: {
      int file = FileOf(change.fd);
      if (file < 0) break;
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
      if (name.empty() || !names_now_.contains(name)) break;
      events_.push_back({Kind::kRemove, -1, 0, "", name, ""});
      names_now_.erase(name);
      break;
    }
    case K::kRename: {
      std::string from = NameIn(change.path);
      std::string to = NameIn(change.to);
      if (from.empty() || to.empty() || !names_now_.contains(from)) break;
      events_.push_back({Kind::kRename, -1, 0, "", from, to});
      names_now_[to] = names_now_[from];
      names_now_.erase(from);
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
    if (RealPath(std::string(change.path)) == directory_) {
      events_.push_back({Kind::kFlushNames, -1, 0, "", "", ""});
    }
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
    events_.push_back({Kind::kCut, now->second, 0, "", "", ""});
    length_now_[now->second] = 0;
  }
}

platform::Status PowerLoss::BeforeMappedRead(const std::string&, int) {
  return platform::Status::Ok();
}

void PowerLoss::Rebuild(int cut, Fate fate, std::mt19937& random) const {
  // The disk's state at the cut: what the last flushes made lasting, and what came
  // after them, still to be decided.
  std::map<int, std::string> lasting = initial_content_;
  std::map<int, std::vector<const Event*>> unflushed;
  std::map<int, std::string> now = initial_content_;
  std::map<std::string, int> lasting_names = initial_names_;
  std::map<std::string, int> names = initial_names_;
  std::vector<const Event*> unflushed_names;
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
        lasting[event.file] = now[event.file];
        unflushed[event.file].clear();
        break;
      case Kind::kMake:
        names[event.name] = event.file;
        unflushed_names.push_back(&event);
        break;
      case Kind::kRemove:
        names.erase(event.name);
        unflushed_names.push_back(&event);
        break;
      case Kind::kRename:
        names[event.to] = names[event.name];
        names.erase(event.name);
        unflushed_names.push_back(&event);
        break;
      case Kind::kFlushNames:
        lasting_names = names;
        unflushed_names.clear();
        break;
    }
  }

  std::bernoulli_distribution coin(0.5);
  auto keep = [&] { return fate == Fate::kAllKept || (fate == Fate::kRandom && coin(random)); };
  std::map<int, std::string> content = lasting;
  for (const auto& [file, changes] : unflushed) {
    std::string& bytes = content[file];
    for (const Event* change : changes) {
      if (change->kind == Kind::kCut) {
        if (keep()) bytes.resize(static_cast<size_t>(change->offset), '\0');
        continue;
      }
      bool torn = fate == Fate::kRandom && coin(random);
      if (!torn) {
        if (keep()) Put(&bytes, change->offset, change->data);
        continue;
      }
      long long end = change->offset + static_cast<long long>(change->data.size());
      for (long long at = change->offset; at < end;) {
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
  size_t names_kept = fate == Fate::kAllKept   ? unflushed_names.size()
                      : fate == Fate::kAllLost ? 0
                                               : std::uniform_int_distribution<size_t>(
                                                     0, unflushed_names.size())(random);
  std::map<std::string, int> final_names = lasting_names;
  for (size_t i = 0; i < names_kept; ++i) {
    const Event& event = *unflushed_names[i];
    if (event.kind == Kind::kMake) final_names[event.name] = event.file;
    if (event.kind == Kind::kRemove) final_names.erase(event.name);
    if (event.kind == Kind::kRename) {
      final_names[event.to] = final_names[event.name];
      final_names.erase(event.name);
    }
  }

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
  for (const auto& [name, file] : final_names) {
    std::ofstream out(directory_ + "/" + name, std::ios::binary | std::ios::trunc);
    const std::string& bytes = content[file];
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace testing_support

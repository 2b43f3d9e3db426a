// A disk whose power is cut, put under the file layers (platform::FileFaults) for
// as long as a test needs it. Every change to the files of one directory, and of
// the folders beneath it that the test names (writes, cuts, files made, removed,
// renamed and linked, folders made and removed), and every flush is recorded as
// the program makes it, and nothing is held back: the program runs as usual.
// Afterwards the directory can be set to any state a power cut after the first
// `cut` recorded events could leave on the disk:
//   - a file's writes and cuts up to its last flush are there; each one after it is
//     kept, lost, or torn (each 512-byte sector of the write kept or lost on its
//     own), whatever became of the others, so writes between two flushes come back
//     in any order;
//   - each folder's names (files made, removed, renamed, linked; folders made and
//     removed in it) up to its last flush are there; of those after it, the first k
//     are, for some k from none to all. A rename from one folder to another is one
//     change of both, kept whole or lost whole: a flush of either folder keeps it,
//     and it is among the first k of each.
// A file whose name is lost takes its content with it, and a folder that is lost
// everything in it. What lies outside (other folders, other directories) is not
// recorded and not touched.
#pragma once

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/block_file.h"
#include "platform/status.h"

namespace testing_support {

class PowerLoss : public platform::FileFaults {
 public:
  // Starts recording under the file layers; what the directory's regular files hold
  // now counts as on the disk. folders: those beneath it that count too, by their
  // paths in it (".restore", ".restore/new"), whether they are there now or made
  // later.
  explicit PowerLoss(const std::string& directory, std::vector<std::string> folders = {});
  ~PowerLoss() override;
  PowerLoss(const PowerLoss&) = delete;
  PowerLoss& operator=(const PowerLoss&) = delete;

  // Takes the model out from under the file layers, putting back the faults that
  // were there before it; the events stay.
  void Stop();
  // Events recorded: a cut can come after 0 .. events() of them.
  int events() const { return static_cast<int>(events_.size()); }
  // Flushes among the events.
  int flushes() const;

  // What becomes of each change made since the last flush.
  enum class Fate { kRandom, kAllKept, kAllLost };
  // Sets the directory's regular files and the named folders to a state a cut
  // after `cut` events may leave (recording must be stopped). Files and folders of
  // names that state does not hold are removed. With flushes_hold false, no flush
  // counts: the state of a program that never waited for the disk.
  void Rebuild(int cut, Fate fate, std::mt19937& random, bool flushes_hold = true) const;

  bool Change(const platform::FileChange& change, size_t* length) override;
  bool Flush(const platform::FileChange& change) override;
  void Made(const platform::FileChange& change) override;
  platform::Status BeforeMappedRead(const std::string& host_path, int fd) override;

 private:
  // What an event did: the kinds of change the file seam reports.
  using Kind = platform::FileChange::Kind;
  // Names are paths within the directory ("ZbCust.Mas", ".restore/new/ZbCust.Mas");
  // a folder's own is "" for the directory.
  struct Event {
    Kind kind;
    int file = -1;  // the model's number of the file
    long long offset = 0;
    std::string data;
    std::string name;  // also the folder of kFlushNames
    std::string to;
  };

  // The model's number of the file open as fd, or -1 where it is none it knows.
  int FileOf(int fd) const;
  // The name within the directory of a host path that lies in the directory or in
  // one of its folders, or "" where it lies elsewhere.
  std::string NameIn(std::string_view host_path) const;
  // The name of the folder itself, "" for the directory; false where it is none.
  bool FolderName(std::string_view host_path, std::string* name) const;
  void ReadFolder(const std::string& folder);

  std::string directory_;  // real path
  std::set<std::string> folders_;
  platform::FileFaults* before_ = nullptr;
  bool recording_ = false;
  std::map<int, std::string> initial_content_;  // by the model's number
  std::map<std::string, int> initial_names_;
  std::set<std::string> initial_folders_;
  std::map<std::pair<unsigned long long, unsigned long long>, int> files_by_inode_;
  std::map<std::string, int> names_now_;
  std::set<std::string> folders_now_;
  std::map<int, long long> length_now_;
  int next_file_ = 0;
  std::vector<Event> events_;
};

}  // namespace testing_support

// The check of a store directory shared between two machines (see lock_check.h).
//
// The two checks meet in DIR/.check-shared: each first makes its signal file
// "sig.TOKEN" and holds a lock over all of it, then makes "here.TOKEN"; each waits
// for the other's "here" file. The smaller token goes first. From then on a check
// says "I have reached step n" by freeing byte n of its signal file, and waits for
// the other's byte n to be free; byte 0 stays held until the check ends, so that a
// check that stopped is told from one that went on. Nothing else passes between the
// two: the data the check reads is what it judges, never what it is steered by.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/block_file.h"
#include "platform/dos_path.h"
#include "platform/fcntl_lock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/shared_files.h"
#include "tools/check/lock_check.h"

namespace tools::check {

using namespace platform;

const char kLocksCheckOneMachine[] =
    "This check runs on one machine: it cannot see whether another machine reads what this "
    "one wrote under a lock (a network client whose cache does not follow the locks gives a "
    "station stale bytes). Run zeb-setup --check-shared DIR on two machines at the same time "
    "before the store goes live.";

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFolder[] = ".check-shared";
constexpr char kDataLock[] = "zeb-shared-check";
constexpr char kKilledLock[] = "zeb-shared-check-held";
constexpr char kMapped[] = "mapped";
constexpr char kRecords[] = "records";
// Each file holds 96 blocks of 128 bytes, as records and the kit's map header lie
// within pages: a client that drops only whole pages of what it reads keeps the
// page around a block.
constexpr int kBlock = 128;
constexpr int kBlocks = 96;
// Signal bytes held from the start: far more steps than a check takes.
constexpr off_t kSteps = 1 << 20;
constexpr auto kReleaseWait = std::chrono::seconds(10);
constexpr auto kFolderWait = std::chrono::seconds(5);

// Whether another process holds byte `at`; false with *error set when it cannot tell.
bool RangeHeld(int fd, off_t at, int* error) {
  bool held = false;
  *error = FcntlLockInTheWay(fd, F_WRLCK, at, 1, &held);
  return held;
}

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The two checks' meeting: files in the folder and the steps between them.
class Meeting {
 public:
  ~Meeting() { Leave(); }

  Status Join(const std::string& folder, const SharedCheckLimits& limits,
              const std::function<void(const std::string&)>& say) {
    folder_ = folder;
    answer_wait_ = std::chrono::seconds(limits.answer_wait_seconds);
    std::random_device random;
    char token[17];
    std::snprintf(token, sizeof(token), "%08x%08x", random(), static_cast<unsigned>(getpid()));
    token_ = token;
    // A folder the other machine has just made (or removed, giving up) may not be
    // seen so here for a moment where names are not shared at once, which the check
    // finds out later.
    auto made_by = Clock::now() + kFolderWait;
    for (;;) {
      if (MakeSharedFolder(folder_) != 0) return Status::Error(Errno("Cannot make " + folder_));
      mine_ = OpenShared(folder_ + "/sig." + token_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
      if (mine_ >= 0 || errno != ENOENT || Clock::now() >= made_by) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (mine_ < 0) return Status::Error(Errno("Cannot make a file in " + folder_));
    int error = SetFcntlLock(mine_, F_WRLCK, false, 0, kSteps);
    if (error != 0) {
      return Status::Error("Cannot lock a file in " + folder_ + ": " + std::strerror(error));
    }
    int here = OpenShared(folder_ + "/here." + token_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    if (here < 0) return Status::Error(Errno("Cannot make a file in " + folder_));
    close(here);

    say("Waiting up to " + std::to_string(limits.partner_wait_seconds) +
        " s for zeb-setup --check-shared on another machine (same directory)...");
    auto deadline = Clock::now() + std::chrono::seconds(limits.partner_wait_seconds);
    for (;;) {
      std::vector<std::string> others;
      Status listed = ListOthers(&others);
      if (!listed.ok()) return listed;
      if (others.size() > 1) {
        return Status::Error("More than one other check is waiting in " + folder_ +
                             ": run the check on two machines only");
      }
      if (others.size() == 1) {
        other_token_ = others[0];
        break;
      }
      if (Clock::now() >= deadline) {
        return Status::Error("No check started on another machine within " +
                             std::to_string(limits.partner_wait_seconds) +
                             " s: run zeb-setup --check-shared DIR on a second machine at the "
                             "same time, on the same store directory");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Its signal file was made and locked before its "here" file.
    for (;;) {
      other_ = OpenShared(folder_ + "/sig." + other_token_, O_RDWR | O_CLOEXEC);
      if (other_ >= 0) break;
      if (Clock::now() >= deadline) {
        return Status::Error(Errno("Cannot open the other check's file in " + folder_));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    say("Found the check of another machine; checking (a minute at most)...");
    return Status::Ok();
  }

  bool first() const { return token_ < other_token_; }

  // Both checks have reached the next step. A check that stopped frees all its
  // bytes at once, so a step counts only while the other still holds byte 0; after
  // the last step each leaves without waiting, and byte 0 may go at any moment.
  Status Step(bool last = false) {
    ++step_;
    int error = SetFcntlLock(mine_, F_UNLCK, false, step_, 1);
    if (error != 0) return Status::Error(std::string("Cannot signal: ") + std::strerror(error));
    auto deadline = Clock::now() + answer_wait_;
    auto pause = std::chrono::microseconds(200);
    for (int tries = 0;; ++tries) {
      bool reached = !RangeHeld(other_, step_, &error) && error == 0;
      bool stopped = error == 0 && (reached || tries % 64 == 63) && !last &&
                     !RangeHeld(other_, 0, &error) && error == 0;
      if (error != 0) {
        return Status::Error(std::string("Cannot see the other check's locks: ") +
                             std::strerror(error));
      }
      if (stopped) return Status::Error("The check on the other machine stopped");
      if (reached) return Status::Ok();
      if (Clock::now() >= deadline) {
        return Status::Error("The check on the other machine did not go on within " +
                             std::to_string(answer_wait_.count()) + " s");
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
  }

  void Leave() {
    if (mine_ >= 0) {
      unlink((folder_ + "/here." + token_).c_str());
      unlink((folder_ + "/sig." + token_).c_str());
      close(mine_);
    }
    if (other_ >= 0) close(other_);
    mine_ = other_ = -1;
  }

 private:
  // The other checks waiting in the folder. A "here" file whose check no longer
  // holds byte 0 of its signal file is left from a check that was stopped: it goes.
  Status ListOthers(std::vector<std::string>* others) {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return Status::Error(Errno("Cannot read " + folder_));
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind("here.", 0) != 0 || name == "here." + token_) continue;
      std::string token = name.substr(5);
      std::string signals = folder_ + "/sig." + token;
      int fd = OpenShared(signals, O_RDWR | O_CLOEXEC);
      int error = 0;
      bool alive = fd >= 0 && RangeHeld(fd, 0, &error);
      if (fd >= 0) close(fd);
      if (alive || error != 0) {
        others->push_back(token);
      } else {
        unlink((folder_ + "/" + name).c_str());
        unlink(signals.c_str());
      }
    }
    closedir(dir);
    return Status::Ok();
  }

  std::string folder_;
  std::string token_;
  std::string other_token_;
  int mine_ = -1;
  int other_ = -1;
  off_t step_ = 0;
  std::chrono::seconds answer_wait_{30};
};

// A block as round r leaves it: r's eight bytes over and over.
std::string BlockOf(uint64_t round) {
  std::string block(kBlock, '\0');
  for (int at = 0; at < kBlock; at += 8) std::memcpy(&block[at], &round, 8);
  return block;
}

uint64_t RoundIn(const std::string& block) {
  uint64_t round = 0;
  if (block.size() >= 8) std::memcpy(&round, block.data(), 8);
  return round;
}

// A random file by host path: the check names files as a tool does, and the
// current drive is given back as it was.
Status OpenRandom(const std::string& path, RandomFile* file) {
  std::string setting = std::string("ZEB_DRIVE_") + CurrentDrive();
  const char* before = std::getenv(setting.c_str());
  std::string kept = before != nullptr ? before : "";
  std::string dos_path;
  Status status = DosPathOfHostFile(path, &dos_path);
  if (status.ok()) status = file->Open(dos_path, kBlock);
  if (before != nullptr) {
    setenv(setting.c_str(), kept.c_str(), 1);
  } else {
    unsetenv(setting.c_str());
  }
  return status;
}

// What this machine saw, one count per way of reading.
struct Reads {
  int rounds = 0;
  int stale[3] = {0, 0, 0};
  std::string first_stale;
};
constexpr const char* kWays[3] = {"the mapping", "pread", "a fresh open"};

class SharedCheck {
 public:
  SharedCheck(std::string directory, const SharedCheckLimits& limits,
              std::function<void(const std::string&)> say)
      : directory_(std::move(directory)),
        folder_(directory_ + "/" + kFolder),
        limits_(limits),
        say_(std::move(say)) {}

  Status Run() {
    struct stat st;
    if (stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Status::Error(directory_ + " is not a directory");
    }
    bool locks_were_there = access((directory_ + "/.locks").c_str(), F_OK) == 0;
    Status status = meeting_.Join(folder_, limits_, say_);
    if (status.ok()) status = CheckLocks();
    if (status.ok()) status = CheckData();
    if (status.ok()) status = CheckNames();
    if (status.ok()) status = CheckKilledHolder();
    if (status.ok()) status = meeting_.Step(/*last=*/true);
    locks_.UnlockAll();
    if (meeting_.first()) {
      unlink((folder_ + "/" + kMapped).c_str());
      unlink((folder_ + "/" + kRecords).c_str());
      unlink((directory_ + "/.locks/" + kDataLock).c_str());
      unlink((directory_ + "/.locks/" + kKilledLock).c_str());
      if (!locks_were_there) rmdir((directory_ + "/.locks").c_str());
    }
    meeting_.Leave();
    rmdir(folder_.c_str());
    if (!status.ok()) return status;
    if (faults_.empty()) return Status::Ok();
    std::string message = directory_ + " is not safe for a store shared between machines:";
    for (const std::string& fault : faults_) message += "\n  " + fault;
    return Status::Error(message);
  }

 private:
  void Found(const std::string& line) { say_(line); }
  void Fault(const std::string& line) {
    faults_.push_back(line);
    say_("FAILED: " + line);
  }

  // Each machine holds the lock in turn while the other asks for it.
  Status CheckLocks() {
    const LockName lock{directory_, kDataLock};
    bool refused = true;
    for (int holder = 0; holder < 2; ++holder) {
      bool holding = (holder == 0) == meeting_.first();
      bool granted = false;
      if (holding) {
        Status taken = locks_.Lock({lock}, /*wait=*/true, &granted);
        if (!taken.ok()) return taken;
      }
      Status status = meeting_.Step();
      if (!status.ok()) return status;
      if (!holding) {
        status = locks_.Lock({lock}, /*wait=*/false, &granted);
        if (!status.ok()) return status;
        if (granted) {
          refused = false;
          locks_.Unlock(lock);
        }
      }
      if (!(status = meeting_.Step()).ok()) return status;
      if (holding) locks_.Unlock(lock);
      if (!(status = meeting_.Step()).ok()) return status;
    }
    if (refused) {
      Found("Locks: a lock held on either machine is refused on the other.");
    } else {
      Fault("Locks: a lock held on the other machine was granted here.");
    }
    return Status::Ok();
  }

  // Round r: one machine takes the lock, writes r over a block of each file and
  // frees the lock; the other takes the lock and reads the block every way a station
  // may. The index kit's files are mapped, and written as the kit writes them; the
  // records are written and read as record files are, and read once more through a
  // fresh open as settings files are. A file has one way of being written: a
  // mapping holds its pages in the cache, whatever a reader of the same file does.
  Status CheckData() {
    const std::string mapped_path = folder_ + "/" + kMapped;
    const std::string records_path = folder_ + "/" + kRecords;
    if (meeting_.first()) {
      for (const std::string& path : {mapped_path, records_path}) {
        int fd = OpenShared(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC);
        std::string zeros(kBlock * kBlocks, '\0');
        bool made = fd >= 0 &&
                    pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size());
        if (fd >= 0) close(fd);
        if (!made) return Status::Error(Errno("Cannot write " + path));
      }
    }
    Status status = meeting_.Step();
    if (!status.ok()) return status;
    Directory folder;
    BlockFile mapped;
    Status io = folder.OpenAround(mapped_path);
    if (io.ok()) io = folder.OpenFile(kMapped, Directory::Make::kExisting, &mapped);
    if (io.ok()) io = mapped.MapForReading(kBlock * kBlocks);
    if (!io.ok()) return io;
    RandomFile records;
    if (!(status = OpenRandom(records_path, &records)).ok()) return status;
    // Fills this machine's caches with the files as they start.
    for (int block = 0; block < kBlocks; ++block) {
      std::string bytes(kBlock, '\0');
      size_t got = 0;
      mapped.ReadAt(block * kBlock, bytes.data(), kBlock, &got);
      records.Read(block + 1, &bytes);
    }
    if (!(status = meeting_.Step()).ok()) return status;

    const LockName lock{directory_, kDataLock};
    Reads reads;
    for (uint64_t round = 1; round <= 2 * static_cast<uint64_t>(limits_.rounds); ++round) {
      int block = static_cast<int>(round % kBlocks);
      bool writing = (round % 2 == 1) == meeting_.first();
      bool granted = false;
      // The writer's turn, then the reader's.
      for (int turn = 0; turn < 2; ++turn) {
        if (writing == (turn == 0)) {
          if (!(status = locks_.Lock({lock}, /*wait=*/true, &granted)).ok()) return status;
          mapped.Refresh();  // as the index kit does after its lock
          if (writing) {
            const std::string bytes = BlockOf(round);
            io = mapped.WriteAt(static_cast<long long>(block) * kBlock, bytes.data(), kBlock);
            if (io.ok()) io = mapped.Settle();
            if (!io.ok()) return io;
            if (!(status = records.Write(block + 1, bytes)).ok()) return status;
          } else {
            ReadEveryWay(mapped, records, records_path, block, round, &reads);
          }
          locks_.Unlock(lock);
        }
        if (!(status = meeting_.Step()).ok()) return status;
      }
    }
    std::string counts;
    for (int way = 0; way < 3; ++way) {
      counts += std::string(way == 0 ? "" : ", ") + "through " + kWays[way] + " " +
                std::to_string(reads.stale[way]);
    }
    std::string line =
        "Data written under the lock on the other machine and read here under "
        "it, " +
        std::to_string(reads.rounds) + " rounds: stale " + counts;
    if (reads.first_stale.empty()) {
      Found(line + ".");
    } else {
      Fault(line + " (first: " + reads.first_stale + ").");
    }
    return Status::Ok();
  }

  void ReadEveryWay(BlockFile& mapped, const RandomFile& records, const std::string& records_path,
                    int block, uint64_t round, Reads* reads) {
    const std::string expected = BlockOf(round);
    std::string seen[3];
    seen[0].resize(kBlock);
    size_t got = 0;
    Status io = mapped.ReadAt(static_cast<long long>(block) * kBlock, seen[0].data(), kBlock, &got);
    if (!io.ok() || got != kBlock) seen[0].clear();
    if (!records.Read(block + 1, &seen[1]).ok()) seen[1].clear();
    std::string whole;
    if (ReadHostFile(records_path, &whole).ok() &&
        whole.size() >= static_cast<size_t>(kBlock * kBlocks)) {
      seen[2] = whole.substr(static_cast<size_t>(block) * kBlock, kBlock);
    }
    ++reads->rounds;
    for (int way = 0; way < 3; ++way) {
      if (seen[way] == expected) continue;
      ++reads->stale[way];
      if (reads->first_stale.empty()) {
        reads->first_stale =
            "round " + std::to_string(round) + ", " + kWays[way] +
            (seen[way].size() == kBlock ? " showed round " + std::to_string(RoundIn(seen[way]))
                                        : " could not be read");
      }
    }
  }

  // A journal file made on one machine is there on the other at once, and gone
  // once removed; the other has looked for it before, so that a cache of names
  // has something to keep.
  Status CheckNames() {
    Directory folder;
    Status io = folder.OpenAround(folder_ + "/" + kMapped);
    if (!io.ok()) return io;
    int missed = 0;
    std::string first_missed;
    auto look = [&](const std::string& name, bool expected, const char* when) {
      bool held = false;
      Status looked = folder.Holds(name, &held);
      if (looked.ok() && held == expected) return;
      ++missed;
      if (first_missed.empty()) {
        first_missed = name +
                       (looked.ok() ? std::string(held ? " was there " : " was missing ")
                                    : " could not be looked for ") +
                       when;
      }
    };
    for (int round = 1; round <= limits_.names; ++round) {
      std::string name = "journal." + std::to_string(round);
      bool making = (round % 2 == 1) == meeting_.first();
      if (!making) look(name, false, "before it was made");
      Status status = meeting_.Step();
      if (!status.ok()) return status;
      if (making) {
        BlockFile made;
        io = folder.OpenFile(name, Directory::Make::kNew, &made);
        if (!io.ok()) return io;
      }
      if (!(status = meeting_.Step()).ok()) return status;
      if (!making) look(name, true, "after the other machine made it");
      if (!(status = meeting_.Step()).ok()) return status;
      if (making && !(io = folder.Remove(name)).ok()) return io;
      if (!(status = meeting_.Step()).ok()) return status;
      if (!making) look(name, false, "after the other machine removed it");
      if (!(status = meeting_.Step()).ok()) return status;
    }
    std::string line = "Journal files made and removed on the other machine, " +
                       std::to_string(limits_.names) + ": " + std::to_string(missed) +
                       " not seen so here at once";
    if (missed == 0) {
      Found(line + ".");
    } else {
      Fault(line + " (first: " + first_missed + ").");
    }
    return Status::Ok();
  }

  // A process on one machine holds a lock and is killed; the other machine is
  // refused the lock before and granted it soon after.
  Status CheckKilledHolder() {
    const LockName lock{directory_, kKilledLock};
    bool refused = true;
    long long longest_ms = 0;
    bool freed = true;
    for (int holder = 0; holder < 2; ++holder) {
      bool holding = (holder == 0) != meeting_.first();
      pid_t child = -1;
      if (holding) {
        Status started = StartHolder(lock, &child);
        if (!started.ok()) return started;
      }
      Status status = meeting_.Step();
      bool granted = false;
      if (status.ok() && !holding) {
        status = locks_.Lock({lock}, /*wait=*/false, &granted);
        if (status.ok() && granted) {
          refused = false;
          locks_.Unlock(lock);
        }
      }
      if (status.ok()) status = meeting_.Step();
      if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
      if (status.ok()) status = meeting_.Step();
      if (!status.ok()) return status;
      if (!holding && !granted) {
        auto start = Clock::now();
        auto deadline = start + kReleaseWait;
        while ((status = locks_.Lock({lock}, /*wait=*/false, &granted)).ok() && !granted &&
               Clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!status.ok()) return status;
        longest_ms = std::max<long long>(
            longest_ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (granted) {
          locks_.Unlock(lock);
        } else {
          freed = false;
        }
      }
      if (!(status = meeting_.Step()).ok()) return status;
    }
    if (!refused) {
      Fault("A lock held by a process on the other machine was granted here.");
    } else if (!freed) {
      Fault("A lock whose holder on the other machine was killed was still held here after " +
            std::to_string(std::chrono::seconds(kReleaseWait).count()) + " s.");
    } else {
      Found("A lock whose holder on the other machine was killed was free here within " +
            std::to_string(longest_ms) + " ms.");
    }
    return Status::Ok();
  }

  // A child process takes the lock and waits to be killed.
  Status StartHolder(const LockName& lock, pid_t* child) {
    int ready[2];
    if (pipe(ready) != 0) return Status::Error(Errno("Cannot check"));
    *child = fork();
    if (*child < 0) return Status::Error(Errno("Cannot check"));
    if (*child == 0) {
      close(ready[0]);
      LockSet held;
      bool granted = false;
      char answer = held.Lock({lock}, /*wait=*/true, &granted).ok() && granted ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 'n';
    if (read(ready[0], &answer, 1) != 1) answer = 'n';
    close(ready[0]);
    if (answer == 'y') return Status::Ok();
    kill(*child, SIGKILL);
    waitpid(*child, nullptr, 0);
    *child = -1;
    return Status::Error("A process of this check could not take a lock in " + directory_ +
                         "/.locks");
  }

  const std::string directory_;
  const std::string folder_;
  const SharedCheckLimits limits_;
  const std::function<void(const std::string&)> say_;
  Meeting meeting_;
  LockSet locks_;
  std::vector<std::string> faults_;
};

}  // namespace

Status CheckShared(const std::string& directory, const SharedCheckLimits& limits,
                   const std::function<void(const std::string&)>& say) {
  SharedCheck check(directory, limits, say);
  return check.Run();
}

}  // namespace tools::check

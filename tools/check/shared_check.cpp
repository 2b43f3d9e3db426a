// The check of a store directory shared between two machines (see lock_check.h).
//
// The two checks meet in DIR/.check-shared: each first makes its signal file
// "sig.TOKEN" and holds a lock over all of it, then makes "here.TOKEN", in which it
// beats (a count rewritten several times a second) and says how far it has come.
// They find each other by listing the folder and watching the beats, without a
// lock, so that a file system whose locks stay on each machine still brings them
// together and the verdict names that. Once each has seen the other's lock, the
// smaller token goes first, and from then on a check says "I have reached step n"
// by freeing byte n of its signal file, and waits for the other's byte n to be
// free; byte 0 stays held until the check ends, so that a check that stopped is
// told from one that went on. Nothing else passes between the two: the data the
// check reads is what it judges, never what it is steered by.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"
#include "platform/files/fcntl_lock.h"
#include "platform/files/files.h"
#include "platform/files/shared_files.h"
#include "platform/locks/locks.h"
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
constexpr char kGrownKit[] = "grown";
constexpr char kGrownRecords[] = "grown-records";
// Each file holds 96 blocks of 128 bytes, as records and the kit's map header lie
// within pages: a client that drops only whole pages of what it reads keeps the
// page around a block.
constexpr int kBlock = 128;
constexpr int kBlocks = 96;
// Signal bytes held from the start: far more steps than a check takes.
constexpr off_t kSteps = 1 << 20;
constexpr auto kReleaseWait = std::chrono::seconds(10);
constexpr auto kFolderWait = std::chrono::seconds(5);
// How often a check beats in its "here" file.
constexpr auto kBeat = std::chrono::milliseconds(100);

// Whether another process holds byte `at`; false with *error set when it cannot tell.
bool RangeHeld(int fd, off_t at, int* error) {
  bool held = false;
  *error = FcntlLockInTheWay(fd, F_WRLCK, at, 1, &held);
  return held;
}

std::string Errno(const std::string& what) {
  return what + ": " + platform::ErrorWords(errno);
}

// What a check's "here" file says, one line of fixed length rewritten in place:
//   beat     20 digits, counted up every kBeat while the check runs
//   state    "waiting" (for a partner), "met" (the partner is named), "probed" (it
//            has looked at the partner's lock), "done" (it has read what the
//            partner saw), "leaving"
//   view     once probed: "seen" or "unseen", whether the partner's lock on byte 0
//            of its signal file shows here; "-" before
//   partner  the token of the check it met, or "-"
struct Beat {
  unsigned long long count = 0;
  std::string state;
  std::string view;
  std::string partner;
};

std::string BeatLine(const Beat& beat) {
  char line[80];
  std::snprintf(line, sizeof(line), "%020llu %-7s %-6s %-16s\n", beat.count, beat.state.c_str(),
                beat.view.c_str(), beat.partner.c_str());
  return line;
}

bool ParseBeat(const std::string& text, Beat* beat) {
  char state[8] = {};
  char view[7] = {};
  char partner[17] = {};
  if (std::sscanf(text.c_str(), "%20llu %7s %6s %16s", &beat->count, state, view, partner) != 4) {
    return false;
  }
  beat->state = state;
  beat->view = view;
  beat->partner = partner;
  return true;
}

// The two checks' meeting: files in the folder and the steps between them.
//
// The checks find each other through their "here" files alone, and no lock is
// needed for that: a file system that keeps locks on each machine alone must still
// bring the two together, so that the verdict can say so. A "here" file whose beat
// moves belongs to a running check; one whose beat has not moved for leftover_, as
// this check watched it, and that was last written leftover_ before this check's
// own, is left from a check that was stopped and goes. Once each has named the
// other, each looks whether the other's lock on byte 0 of its signal file shows
// here, and both say what they saw before the steps, which go by locks, begin.
class Meeting {
 public:
  ~Meeting() { Leave(); }

  Status Join(const std::string& folder, const SharedCheckLimits& limits,
              const std::function<void(const std::string&)>& say) {
    folder_ = folder;
    answer_wait_ = std::chrono::seconds(limits.answer_wait_seconds);
    leftover_ = std::chrono::seconds(limits.leftover_seconds);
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
      return Status::Error("Cannot lock a file in " + folder_ + ": " + platform::ErrorWords(error));
    }
    // Byte 0 is held before the "here" file is there: a partner that finds the file
    // finds the lock.
    here_ = OpenShared(HerePath(token_), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    if (here_ < 0) return Status::Error(Errno("Cannot make a file in " + folder_));
    Tell("waiting", "-");
    beating_ = std::thread([this] { BeatUntilLeft(); });

    say("Waiting up to " + std::to_string(limits.partner_wait_seconds) +
        " s for zeb-setup --check-shared on another machine (same directory)...");
    Status found = FindPartner(Clock::now() + std::chrono::seconds(limits.partner_wait_seconds),
                               limits.partner_wait_seconds);
    if (!found.ok()) return found;
    say("Found the check of another machine; checking (a minute at most)...");
    return CompareLocks();
  }

  bool first() const { return token_ < other_token_; }

  // Both checks have reached the next step. A check that stopped frees all its
  // bytes at once, so a step counts only while the other still holds byte 0; after
  // the last step each leaves without waiting, and byte 0 may go at any moment.
  Status Step(bool last = false) {
    ++step_;
    int error = SetFcntlLock(mine_, F_UNLCK, false, step_, 1);
    if (error != 0)
      return Status::Error(std::string("Cannot signal: ") + platform::ErrorWords(error));
    auto deadline = Clock::now() + answer_wait_;
    auto pause = std::chrono::microseconds(200);
    for (int tries = 0;; ++tries) {
      bool reached = !RangeHeld(other_, step_, &error) && error == 0;
      bool stopped = error == 0 && (reached || tries % 64 == 63) && !last &&
                     !RangeHeld(other_, 0, &error) && error == 0;
      if (error != 0) {
        return Status::Error(std::string("Cannot see the other check's locks: ") +
                             platform::ErrorWords(error));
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
    if (beating_.joinable()) {
      Tell("leaving");
      {
        std::lock_guard<std::mutex> hold(mutex_);
        left_ = true;
      }
      woken_.notify_all();
      beating_.join();
    }
    if (here_ >= 0) {
      unlink(HerePath(token_).c_str());
      close(here_);
    }
    if (mine_ >= 0) {
      unlink((folder_ + "/sig." + token_).c_str());
      close(mine_);
    }
    if (other_ >= 0) close(other_);
    here_ = mine_ = other_ = -1;
  }

 private:
  // What this check has seen of another's "here" file.
  struct Watched {
    Beat last;
    Clock::time_point moved;  // when its beat last changed here
    bool running = false;     // its beat has moved while this check watched
  };

  std::string HerePath(const std::string& token) const { return folder_ + "/here." + token; }

  // Says state (and what was seen of the partner's lock) in the "here" file at once;
  // the beat goes on with them.
  void Tell(const std::string& state, const std::string& view = "") {
    std::lock_guard<std::mutex> hold(mutex_);
    told_.state = state;
    if (!view.empty()) told_.view = view;
    told_.partner = other_token_.empty() ? "-" : other_token_;
    WriteBeat();
  }

  // Under mutex_. A failed write shows as a beat that stops, which the partner
  // judges.
  void WriteBeat() {
    ++told_.count;
    const std::string line = BeatLine(told_);
    if (pwrite(here_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size())) {
      fdatasync(here_);
    }
  }

  void BeatUntilLeft() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!woken_.wait_for(hold, kBeat, [this] { return left_; })) WriteBeat();
  }

  // The other check's "here" file as it stands, read through a fresh open; false
  // when it is gone or says nothing readable.
  bool ReadBeat(const std::string& token, Beat* beat) const {
    std::string text;
    return ReadHostFile(HerePath(token), &text).ok() && ParseBeat(text, beat);
  }

  // Watches the other "here" files until exactly one check is seen running.
  Status FindPartner(Clock::time_point deadline, int wait_seconds) {
    std::map<std::string, Watched> watched;
    for (;;) {
      std::vector<std::string> tokens;
      Status listed = ListOthers(&tokens);
      if (!listed.ok()) return listed;
      const auto now = Clock::now();
      std::vector<std::string> running;
      for (const std::string& token : tokens) {
        Beat beat;
        bool read = ReadBeat(token, &beat);
        auto [at, added] = watched.try_emplace(token, Watched{beat, now, false});
        Watched& seen = at->second;
        if (!added && read && beat.count != seen.last.count) {
          seen.running = seen.running || seen.last.count != 0;
          seen.last = beat;
          seen.moved = now;
        }
        if (seen.running && now - seen.moved < leftover_ && seen.last.state != "leaving") {
          running.push_back(token);
        } else if (now - seen.moved >= leftover_ && RemoveIfLeftover(token)) {
          watched.erase(token);
        }
      }
      if (running.size() > 1) {
        return Status::Error("More than one other check is waiting in " + folder_ +
                             ": run the check on two machines only");
      }
      if (running.size() == 1) {
        other_token_ = running[0];
        break;
      }
      if (Clock::now() >= deadline) {
        // Files of other checks still there, none of which was seen to beat.
        bool silent = std::any_of(tokens.begin(), tokens.end(),
                                  [&](const std::string& token) { return watched.count(token); });
        if (!silent) {
          return Status::Error("No check started on another machine within " +
                               std::to_string(wait_seconds) +
                               " s: run zeb-setup --check-shared DIR on a second machine at the "
                               "same time, on the same store directory");
        }
        return Status::Error(
            "A check of another machine has its file in " + folder_ +
            ", but what it writes there did not change as seen here within " +
            std::to_string(wait_seconds) +
            " s: this machine does not see the other machine's writes (a client that keeps "
            "files in its own cache), or that check was stopped. Never share a store over this "
            "mount.");
      }
      std::this_thread::sleep_for(kBeat / 2);
    }
    Tell("met");
    // Its signal file was made and locked before its "here" file.
    auto deadline_open = Clock::now() + answer_wait_;
    for (;;) {
      other_ = OpenShared(folder_ + "/sig." + other_token_, O_RDWR | O_CLOEXEC);
      if (other_ >= 0) return Status::Ok();
      if (Clock::now() >= deadline_open) {
        return Status::Error(Errno("Cannot open the other check's file in " + folder_));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Waits until the partner's "here" file says one of states with this check as
  // its partner; the failure names what did not come.
  Status AwaitPartner(std::initializer_list<const char*> states, Beat* beat) const {
    auto deadline = Clock::now() + answer_wait_;
    for (;;) {
      bool read = ReadBeat(other_token_, beat);
      if (read && beat->partner == token_ &&
          std::any_of(states.begin(), states.end(),
                      [&](const char* state) { return beat->state == state; })) {
        return Status::Ok();
      }
      if (read && beat->state == "leaving") {
        return Status::Error("The check on the other machine stopped");
      }
      if (read && beat->partner != "-" && beat->partner != token_) {
        return Status::Error("The check on the other machine met a third check in " + folder_ +
                             ": run the check on two machines only");
      }
      if (Clock::now() >= deadline) {
        return Status::Error("The check on the other machine did not go on within " +
                             std::to_string(answer_wait_.count()) + " s");
      }
      std::this_thread::sleep_for(kBeat / 2);
    }
  }

  // Both checks hold byte 0 of their signal files from before they were found until
  // they leave. Each says whether the other's shows here; the steps after this go
  // by locks, so they begin only where both do. Where either does not, each waits
  // until the other has read what it saw, so that both give the same verdict.
  Status CompareLocks() {
    Beat beat;
    Status status = AwaitPartner({"met", "probed", "done"}, &beat);
    if (!status.ok()) return status;
    int error = 0;
    bool seen = RangeHeld(other_, 0, &error);
    if (error != 0) {
      return Status::Error(std::string("Cannot see the other check's locks: ") +
                           platform::ErrorWords(error));
    }
    Tell("probed", seen ? "seen" : "unseen");
    if (!(status = AwaitPartner({"probed", "done"}, &beat)).ok()) return status;
    bool seen_there = beat.view == "seen";
    if (seen && seen_there) return Status::Ok();
    Tell("done");
    Beat after;
    auto deadline = Clock::now() + answer_wait_;
    while (ReadBeat(other_token_, &after) && after.state == "probed" && Clock::now() < deadline) {
      std::this_thread::sleep_for(kBeat / 2);
    }
    std::string what = !seen && !seen_there
                           ? "a lock held on either machine is not seen on the other"
                       : !seen ? "a lock held on the other machine is not seen here"
                               : "a lock held here is not seen on the other machine";
    return Status::Error(
        "Locks are not shared between the machines: " + what +
        " (the file system keeps each machine's locks to that machine, as sshfs, smbnetfs and "
        "davfs2 do). Stations on two machines would overwrite each other's changes without a "
        "word: never share a store over this mount.");
  }

  // The tokens of the other "here" files in the folder.
  Status ListOthers(std::vector<std::string>* tokens) const {
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return Status::Error(Errno("Cannot read " + folder_));
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind("here.", 0) == 0 && name != "here." + token_)
        tokens->push_back(name.substr(5));
    }
    closedir(dir);
    return Status::Ok();
  }

  // A "here" file whose beat has stopped goes, with its signal file, once it was
  // also last written leftover_ before this check's own (both stamped by the same
  // file system): a check stopped a moment ago, or one this machine sees late, stays.
  // True when it went.
  bool RemoveIfLeftover(const std::string& token) const {
    struct stat theirs;
    struct stat ours;
    if (stat(HerePath(token).c_str(), &theirs) != 0 || fstat(here_, &ours) != 0) return false;
    if (ours.st_mtime - theirs.st_mtime < leftover_.count()) return false;
    unlink(HerePath(token).c_str());
    unlink((folder_ + "/sig." + token).c_str());
    return true;
  }

  std::string folder_;
  std::string token_;
  std::string other_token_;
  int mine_ = -1;
  int here_ = -1;
  int other_ = -1;
  off_t step_ = 0;
  std::chrono::seconds answer_wait_{30};
  std::chrono::seconds leftover_{15};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool left_ = false;  // under mutex_
  Beat told_;          // under mutex_
  std::thread beating_;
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

// What this machine saw, one count per way of reading (SharedCheck::WayName).
struct Reads {
  std::string how;  // the kind of writes read, for the report
  int rounds = 0;
  int stale[3] = {0, 0, 0};
  std::string first_stale;
};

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
    if (status.ok()) status = CheckGrowth();
    if (status.ok()) status = CheckNames();
    if (status.ok()) status = CheckKilledHolder();
    if (status.ok()) status = meeting_.Step(/*last=*/true);
    locks_.UnlockAll();
    if (meeting_.first()) {
      unlink((folder_ + "/" + kMapped).c_str());
      unlink((folder_ + "/" + kRecords).c_str());
      unlink((folder_ + "/" + kGrownKit).c_str());
      unlink((folder_ + "/" + kGrownRecords).c_str());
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
  // may. The index kit's files are read and written as the kit does it; the records
  // as record files are, and read once more through a fresh open as settings files
  // are.
  Status CheckData() {
    const std::string mapped_path = folder_ + "/" + kMapped;
    const std::string records_path = folder_ + "/" + kRecords;
    if (meeting_.first()) {
      for (const std::string& path : {mapped_path, records_path}) {
        Status made = MakeFile(path, kBlock * kBlocks);
        if (!made.ok()) return made;
      }
    }
    KitAndRecords files;
    Status status = OpenBoth(mapped_path, records_path, kBlock * kBlocks, &files);
    if (!status.ok()) return status;
    // Fills this machine's caches with the files as they start.
    for (int block = 0; block < kBlocks; ++block) {
      std::string bytes(kBlock, '\0');
      size_t got = 0;
      files.kit.ReadAt(block * kBlock, bytes.data(), kBlock, &got);
      files.records.Read(block + 1, &bytes);
    }
    if (!(status = meeting_.Step()).ok()) return status;

    Reads reads;
    status = TakeTurns(files.kit, [&](uint64_t round, bool writing) {
      int block = static_cast<int>(round % kBlocks);
      if (!writing) {
        ReadEveryWay(files, records_path, block, BlockOf(round), round, &reads);
        return Status::Ok();
      }
      const std::string bytes = BlockOf(round);
      Status io = files.kit.WriteAt(static_cast<long long>(block) * kBlock, bytes.data(), kBlock);
      if (io.ok()) io = files.kit.Settle();
      if (io.ok()) io = files.records.Write(block + 1, bytes);
      return io;
    });
    if (!status.ok()) return status;
    Report("Data written under the lock on the other machine and read here under it, " +
               std::to_string(reads.rounds) + " rounds: ",
           files.kit, {&reads});
    return Status::Ok();
  }

  // The same with files that grow by a block each round, as index, map and data
  // files grow: written past their end, or first lengthened (a cut that lengthens a
  // file, as a rollback or a record save may leave it) and then written. Each
  // machine grows them both ways, in turns of two rounds. A client that learns a
  // new length before the bytes behind it reads zeros there, one that keeps the old
  // length reads short.
  Status CheckGrowth() {
    const std::string kit_path = folder_ + "/" + kGrownKit;
    const std::string records_path = folder_ + "/" + kGrownRecords;
    if (meeting_.first()) {
      for (const std::string& path : {kit_path, records_path}) {
        Status made = MakeFile(path, 0);
        if (!made.ok()) return made;
      }
    }
    KitAndRecords files;
    Status status = OpenBoth(kit_path, records_path, kBlock * (2LL * limits_.rounds + 1), &files);
    if (!status.ok()) return status;
    if (!(status = meeting_.Step()).ok()) return status;

    Reads reads[2];
    reads[0].how = "lengthened, then written: ";
    reads[1].how = "written past the end: ";
    status = TakeTurns(files.kit, [&](uint64_t round, bool writing) {
      int block = static_cast<int>(round - 1);
      bool lengthened = (round - 1) / 2 % 2 == 0;
      const std::string bytes = BlockOf(round);
      if (!writing) {
        ReadEveryWay(files, records_path, block, bytes, round, &reads[lengthened ? 0 : 1]);
        return Status::Ok();
      }
      const long long end = static_cast<long long>(block + 1) * kBlock;
      Status io = lengthened ? files.kit.Truncate(end) : Status::Ok();
      if (io.ok()) io = files.kit.WriteAt(end - kBlock, bytes.data(), kBlock);
      if (io.ok()) io = files.kit.Settle();
      if (io.ok() && lengthened) io = files.records.Truncate(end);
      if (io.ok()) io = files.records.Write(block + 1, bytes);
      return io;
    });
    if (!status.ok()) return status;
    Report("Files grown under the lock on the other machine and read here under it, " +
               std::to_string(reads[0].rounds + reads[1].rounds) + " rounds: ",
           files.kit, {&reads[0], &reads[1]});
    return Status::Ok();
  }

  // A file of length zeros, made anew.
  static Status MakeFile(const std::string& path, size_t length) {
    int fd = OpenShared(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC);
    std::string zeros(length, '\0');
    bool made =
        fd >= 0 && pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size());
    if (fd >= 0) close(fd);
    return made ? Status::Ok() : Status::Error(Errno("Cannot write " + path));
  }

  // A file as the index kit keeps it (mapped for reading where the kit maps), and
  // one as record files are kept, once the first check has made them.
  struct KitAndRecords {
    Directory folder;
    BlockFile kit;
    RandomFile records;
  };
  Status OpenBoth(const std::string& kit_path, const std::string& records_path,
                  long long mapped_bytes, KitAndRecords* files) {
    Status status = meeting_.Step();
    if (!status.ok()) return status;
    status = files->folder.OpenAround(kit_path);
    if (status.ok()) {
      status = files->folder.OpenFile(kit_path.substr(kit_path.rfind('/') + 1),
                                      Directory::Make::kExisting, &files->kit);
    }
    if (status.ok()) status = files->kit.MapForReading(mapped_bytes);
    if (status.ok()) status = OpenRandom(records_path, &files->records);
    return status;
  }

  // 2 x rounds rounds, the machines writing in turn: in each the writer takes the
  // lock, calls turn to write and frees it, then the reader takes it, calls turn to
  // read and frees it. The kit's file is refreshed after each lock, as the kit does.
  Status TakeTurns(BlockFile& kit, const std::function<Status(uint64_t, bool)>& turn) {
    const LockName lock{directory_, kDataLock};
    for (uint64_t round = 1; round <= 2 * static_cast<uint64_t>(limits_.rounds); ++round) {
      bool writing = (round % 2 == 1) == meeting_.first();
      for (int part = 0; part < 2; ++part) {
        if (writing == (part == 0)) {
          bool granted = false;
          Status status = locks_.Lock({lock}, /*wait=*/true, &granted);
          if (!status.ok()) return status;
          kit.Refresh();
          status = turn(round, writing);
          locks_.Unlock(lock);
          if (!status.ok()) return status;
        }
        Status status = meeting_.Step();
        if (!status.ok()) return status;
      }
    }
    return Status::Ok();
  }

  // What a station reads where it expects block (written by round): the kit's
  // file through the kit's reads, the records through pread on the file kept open,
  // and both through a fresh open.
  void ReadEveryWay(KitAndRecords& files, const std::string& records_path, int block,
                    const std::string& expected, uint64_t round, Reads* reads) {
    const long long at = static_cast<long long>(block) * kBlock;
    std::string seen[3];
    std::string bytes(kBlock, '\0');
    size_t got = 0;
    if (files.kit.ReadAt(at, bytes.data(), kBlock, &got).ok()) seen[0] = bytes.substr(0, got);
    // A record past the end reads as zeros: the length tells a short file from one
    // that holds zeros there.
    long long size = 0;
    if (files.records.Size(&size).ok() && files.records.Read(block + 1, &bytes).ok()) {
      seen[1] = bytes.substr(0, static_cast<size_t>(std::clamp<long long>(size - at, 0, kBlock)));
    }
    std::string whole[2];
    ReadHostFile(files.kit.host_path(), &whole[0]);
    ReadHostFile(records_path, &whole[1]);
    for (int file = 0; file < 2; ++file) {
      std::string part = at < static_cast<long long>(whole[file].size())
                             ? whole[file].substr(static_cast<size_t>(at), kBlock)
                             : std::string();
      if (file == 0 || part != expected) seen[2] = part;
    }
    ++reads->rounds;
    for (int way = 0; way < 3; ++way) {
      if (seen[way] == expected) continue;
      ++reads->stale[way];
      if (!reads->first_stale.empty()) continue;
      std::string what = seen[way].size() < kBlock
                             ? " read it short (" + std::to_string(seen[way].size()) + " of its " +
                                   std::to_string(kBlock) + " bytes)"
                         : seen[way] == std::string(kBlock, '\0')
                             ? " read zeros"
                             : " showed round " + std::to_string(RoundIn(seen[way]));
      reads->first_stale = "round " + std::to_string(round) + ", " + WayName(files.kit, way) + what;
    }
  }

  // The ways of reading by what they are on this file system: the kit maps its
  // files on the machine's own disk only.
  static std::string WayName(const BlockFile& kit, int way) {
    if (way == 0) return kit.on_network() ? "the index kit's pread" : "the mapping";
    return way == 1 ? "pread" : "a fresh open";
  }

  void Report(const std::string& head, const BlockFile& kit, std::initializer_list<Reads*> all) {
    std::string line = head;
    std::string first_stale;
    for (const Reads* reads : all) {
      if (reads != *all.begin()) line += "; ";
      line += reads->how + "stale";
      for (int way = 0; way < 3; ++way) {
        line += std::string(way == 0 ? "" : ",") + " through " + WayName(kit, way) + " " +
                std::to_string(reads->stale[way]);
      }
      if (first_stale.empty()) first_stale = reads->first_stale;
    }
    if (first_stale.empty()) {
      Found(line + ".");
    } else {
      Fault(line + " (first: " + first_stale + ").");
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

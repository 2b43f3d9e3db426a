#include "platform/locks/lock_lease.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/files/bus_errors.h"
#include "platform/files/fcntl_lock.h"
#include "platform/files/shared_files.h"
#include "platform/settings/settings.h"

namespace platform {
namespace {

// A slot's states. Only the slot's owner (the program's thread) moves it out of
// kNone and into or out of kInUse; the keeper and the stop handler only ever take
// a kept lease (kIdle) through kReleasing, so that nothing lets go of a lock that
// a command is using, and the owner waits out a release in progress before it
// takes the lock again (a release landing after that would drop the new lock).
// kBinding: the owner is filling the slot in, and nobody else looks at it yet.
enum SlotState : int { kUnbound, kBinding, kNone, kInUse, kIdle, kReleasing };

// The fields the keeper reads of a slot that is bound are set before the slot
// leaves kBinding; asked and keep change later too (a fork, a page lost), so they
// are atomic.
struct Slot {
  std::atomic<int> state{kUnbound};
  std::atomic<int> fd{-1};
  long long offset = 0;
  long long length = 0;
  LockKind kind = LockKind::kProcess;
  dev_t device = 0;
  ino_t inode = 0;
  std::atomic<int64_t> taken_ns{0};
  std::atomic<int64_t> idle_since_ns{0};
  std::atomic<uint32_t*> asked{nullptr};  // the file's word in the store's page, or null
  std::atomic<bool> keep{false};          // ZEB_LEASE: off still asks others to let go
};

bool Bound(int state) {
  return state >= kNone;
}

constexpr int kSlots = 64;
Slot g_slots[kSlots];

// The store's page of ask words, one word per file by a hash of its device and
// inode (two files sharing a word only cost each other a lease now and then): the
// file kPageName in the lock folder beside the index (platform/locks/locks.h), of the
// store's group and mode like every lock file, shared by the stations of this
// machine through a mapping.
constexpr const char* kPageName = "index-turns";
// Each file's place holds its ask word, then the line of this machine's writers
// for it: the next ticket to give out, how many turns are done, and the process
// that holds each of the last kLineRing tickets (0 once its turn is done).
constexpr size_t kWords = 2048;
constexpr uint32_t kLineRing = 32;
constexpr size_t kWordsPerFile = 3 + kLineRing;
constexpr size_t kPageBytes = kWords * kWordsPerFile * sizeof(uint32_t);

// The keeper: sleeps on g_wake (and the ask words of the kept leases) and lets
// kept leases go when they are due.
std::atomic<bool> g_keeper_started{false};
bool g_keeper_running = false;
std::atomic<bool> g_keeper_unbounded{false};
// When the program last kept a lease, and for how long after that the keeper looks
// every kBusyTickNs rather than sleeping until a lease is kept again.
std::atomic<int64_t> g_last_kept_ns{0};
constexpr int64_t kBusyNs = 20'000'000;
constexpr int64_t kBusyTickNs = 1'000'000;
uint32_t g_wake = 0;

// The spins' figures (LockLease::SetSpins).
std::atomic<int64_t> g_hand_over_ns{LockLease::kHandOverNs};
std::atomic<int64_t> g_reader_spin_ns{LockLease::kSpinNs};
std::atomic<int64_t> g_writer_spin_ns{LockLease::Spins{}.writer_spin_ns};
std::atomic<int64_t> g_most_in_line_ns{LockLease::Spins{}.most_in_line_ns};
std::atomic<unsigned> g_most_spin_rounds{LockLease::Spins{}.most_rounds};

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

uint32_t LoadWord(uint32_t* word) {
  return std::atomic_ref<uint32_t>(*word).load();
}

// A file's word: the ask of the writer of this machine at its command (its token
// and how many writers in a row the ask has stood for), whether that writer has
// handed the ask on at its command's end, whether writers of this machine wait for
// their turn, and whether readers sleep until the ask ends. Both notes are only
// ever made beside an ask, and go with it.
constexpr uint32_t kTokenBits = 0x00FFFFFF;
constexpr int kRowShift = 24;
constexpr uint32_t kAskBits = 0x0FFFFFFF;  // token and row: nonzero while asked
constexpr uint32_t kHandedOn = 1u << 28;
constexpr uint32_t kWriterWaits = 1u << 29;
constexpr uint32_t kReaderSleeps = 1u << 30;
constexpr uint32_t kSlowChange = 1u << 31;

uint32_t AskOf(uint32_t* word) {
  return LoadWord(word) & kAskBits;
}

// A writer's token: its process and a count of its asks, never 0.
uint32_t NewToken() {
  static std::atomic<uint32_t> asks{0};
  uint32_t token =
      ((static_cast<uint32_t>(getpid()) << 8) ^ (asks.fetch_add(1) & 0xFF)) & kTokenBits;
  return token == 0 ? 1 : token;
}

void WakeAll(uint32_t* word, bool shared) {
  syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Safe in the stop signal's handler: one fcntl call.
void Unlock(Slot& slot) {
  SetFcntlLock(slot.fd.load(), F_UNLCK, false, static_cast<off_t>(slot.offset),
               static_cast<off_t>(slot.length), slot.kind);
}

// Lets a kept lease go unless its owner is using it or has just taken it back.
bool ReleaseKept(Slot& slot) {
  int expected = kIdle;
  if (!slot.state.compare_exchange_strong(expected, kReleasing)) return false;
  Unlock(slot);
  slot.state.store(kNone);
  return true;
}

// Lets the slot's lock go now if it holds it, in use or kept; waits out a release
// the keeper has begun.
void GiveUpSlot(Slot& slot) {
  for (;;) {
    int state = slot.state.load();
    if (state == kInUse) {
      Unlock(slot);
      slot.state.store(kNone);
      return;
    }
    if (state == kIdle) {
      if (ReleaseKept(slot)) return;
      continue;
    }
    if (state != kReleasing) return;
    std::this_thread::yield();
  }
}

bool Due(const Slot& slot, int64_t now) {
  uint32_t* asked = slot.asked.load();
  return (asked != nullptr && AskOf(asked) != 0) ||
         now - slot.idle_since_ns.load() >= LockLease::kMostIdleNs ||
         now - slot.taken_ns.load() >= LockLease::kMostHeldNs;
}

// A word to wait on: this process's own, or one in the machine's shared page.
futex_waitv Waiter(uint32_t* word, uint32_t expected, bool own) {
  futex_waitv waiter;
  std::memset(&waiter, 0, sizeof(waiter));
  waiter.val = expected;
  waiter.uaddr = reinterpret_cast<uintptr_t>(word);
  waiter.flags = FUTEX_32 | (own ? FUTEX_PRIVATE_FLAG : 0);
  return waiter;
}

// Waits on the words until one changes or `wait_ns` passes (never, when negative).
// The system's wait takes a moment on its own monotonic clock, read here straight
// from the system: a clock a test fakes in the library would put it years away.
void WaitForWork(const futex_waitv* waiters, unsigned count, int64_t wait_ns) {
  timespec until;
  timespec* timeout = nullptr;
  if (wait_ns >= 0) {
    timespec now;
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    int64_t at = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + wait_ns;
    until.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    until.tv_nsec = static_cast<long>(at % 1'000'000'000);
    timeout = &until;
  }
  if (syscall(SYS_futex_waitv, waiters, count, 0, timeout, CLOCK_MONOTONIC) == 0 ||
      errno != ENOSYS) {
    return;
  }
  // An older system: its own word only, looking again at least every millisecond.
  int64_t wait = wait_ns < 0 || wait_ns > 1'000'000 ? 1'000'000 : wait_ns;
  if (wait <= 0) return;
  timespec span{0, static_cast<long>(wait)};
  syscall(SYS_futex, &g_wake, FUTEX_WAIT_PRIVATE, waiters[0].val, &span, nullptr, 0);
}

void KeeperLoop() {
  futex_waitv waiters[kSlots + 1];
  for (;;) {
    uint32_t wake_seen = std::atomic_ref<uint32_t>(g_wake).load();
    int64_t now = NowNs();
    int64_t deadline = INT64_MAX;
    unsigned count = 0;
    std::memset(waiters, 0, sizeof(waiters));
    waiters[count++] = Waiter(&g_wake, wake_seen, true);
    // While the program keeps leases now and then, the keeper stays awake for them
    // (a short sleep, on the ask words of every file it may keep), so that keeping
    // one costs no wake of this thread.
    bool busy = now - g_last_kept_ns.load(std::memory_order_relaxed) < kBusyNs;
    // Woken when a writer asks (WakeKeepers); an ask that stands already makes an
    // idle lease due.
    auto watch = [&](uint32_t* word) {
      if (word == nullptr || AskOf(word) != 0) return;
      for (unsigned i = 1; i < count; ++i) {
        if (waiters[i].uaddr == reinterpret_cast<uintptr_t>(word)) return;
      }
      waiters[count++] = Waiter(word, LoadWord(word), false);
    };
    for (Slot& slot : g_slots) {
      int state = slot.state.load();
      if (busy && Bound(state) && slot.keep.load()) watch(slot.asked.load());
      if (state == kInUse) {
        deadline = std::min(deadline, now + LockLease::kMostIdleNs);
      } else if (state == kIdle) {
        if (Due(slot, now)) {
          ReleaseKept(slot);
          continue;
        }
        deadline = std::min<int64_t>({deadline, slot.idle_since_ns.load() + LockLease::kMostIdleNs,
                                      slot.taken_ns.load() + LockLease::kMostHeldNs});
        watch(slot.asked.load());
      }
    }
    if (deadline == INT64_MAX && busy) deadline = now + kBusyTickNs;
    if (deadline == INT64_MAX) {
      // Nothing to watch: sleep until a command keeps a lease. The owner stores
      // kIdle before it looks at this flag, and this thread sets the flag before it
      // looks at the slots again, so one of the two sees the other.
      g_keeper_unbounded.store(true);
      bool found = false;
      for (Slot& slot : g_slots) {
        int state = slot.state.load();
        found = found || state == kIdle || state == kInUse;
      }
      if (found) {
        g_keeper_unbounded.store(false);
        continue;
      }
    }
    WaitForWork(waiters, count, deadline == INT64_MAX ? -1 : std::max<int64_t>(deadline - now, 0));
  }
}

void ForgetAfterFork() {
  // The child holds none of its parent's locks, and has no keeper: what it had
  // bound keeps nothing (what it binds anew starts a keeper of its own).
  for (Slot& slot : g_slots) {
    if (Bound(slot.state.load())) slot.state.store(kNone);
    slot.keep.store(false);
  }
  g_keeper_running = false;
  g_keeper_started.store(false);
  g_keeper_unbounded.store(false);
}

// Whether the keeper runs: without it nothing would let a kept lock go, so then
// nothing is kept.
bool StartKeeper() {
  bool& running = g_keeper_running;
  if (g_keeper_started.exchange(true)) return running;
  static bool fork_noted = (pthread_atfork(nullptr, nullptr, ForgetAfterFork), true);
  (void)fork_noted;
  // The keeper starts with every signal blocked, so that each signal goes to the
  // program's own threads, whose handlers expect it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread(KeeperLoop).detach();
    running = true;
  } catch (const std::system_error&) {
    running = false;  // no thread to be had (a process limit): every command locks
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return running;
}

// The pages this process has mapped, one per lock folder (a station working in one
// store maps one). Entries are filled under g_pages_mutex and complete before the
// count takes them in: the bus error handler reads them without the mutex.
struct Page {
  std::string folder;
  uint32_t* words = nullptr;  // null: that folder's page cannot be used
};
constexpr int kMostPages = 16;
Page g_pages[kMostPages];
std::atomic<int> g_page_count{0};
std::mutex g_pages_mutex;
// Once a page was cut short under this process, its asks reach nobody and nobody's
// reach it: it keeps no leases from then on.
std::atomic<bool> g_page_lost{false};
std::atomic<bool> g_page_told{false};
struct sigaction g_bus_before;

void TellOnce(const std::string& text) {
  if (g_page_told.exchange(true)) return;
  std::string line = text + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// Anyone of the store's group can cut the page's file short under the mapping, and
// the next touch of a word past its end would stop the process. The handler puts
// zeroed memory of the process's own in the page's place instead, and the touch
// goes on there.
void OnPageFault(int signal, siginfo_t* info, void* context) {
  const char* address = static_cast<const char*>(info->si_addr);
  for (int i = 0, count = g_page_count.load(); i < count; ++i) {
    char* from = reinterpret_cast<char*>(g_pages[i].words);
    if (from == nullptr || address < from || address >= from + kPageBytes) continue;
    mmap(from, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    g_page_lost.store(true);
    if (!g_page_told.exchange(true)) {
      static const char kText[] =
          "The stations' shared page of the index locks was cut short: this station's searches "
          "and changes wait in the system's locks alone from now on, more slowly\n";
      ssize_t ignored = write(STDERR_FILENO, kText, sizeof(kText) - 1);
      (void)ignored;
    }
    return;
  }
  PassOnBusError(g_bus_before, signal, info, context);  // not the page
}

void CatchPageFaults() {
  static std::once_flag installed;
  std::call_once(installed, [] { InstallBusErrorHandler(OnPageFault, &g_bus_before); });
}

// Gives a page just made its blocks on the disk, so that a full disk refuses the
// page here rather than stop the process at its first touch (a mapped page with no
// block behind it). Where the file system cannot reserve blocks, the page is only
// given its length. Returns 0 or the error.
int ReservePage(int fd) {
  int error = posix_fallocate(fd, 0, static_cast<off_t>(kPageBytes));
  if (error != EOPNOTSUPP && error != EINVAL) return error;
  return ftruncate(fd, static_cast<off_t>(kPageBytes)) == 0 ? 0 : errno;
}

// Opens the page of a lock folder, with make making it (and the folder) where it is
// missing: never through a link, and only a regular file of the page's size (or
// one just made, still empty). Without make, a page that is not there is no fault.
uint32_t* OpenPage(const std::string& folder, bool make, std::string* why) {
  if (make && MakeSharedFolder(folder) != 0) {
    *why = std::string("the lock folder cannot be made: ") + ErrorWords(errno);
    return nullptr;
  }
  std::string path = folder + "/" + kPageName;
  constexpr int kOpen = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), kOpen);
  if (fd < 0 && errno == ENOENT && make) fd = OpenShared(path, kOpen | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST && make) fd = open(path.c_str(), kOpen);  // made just now
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      if (!make) return nullptr;
    }
    *why = errno == ELOOP ? "it is a symbolic link" : ErrorWords(errno);
    return nullptr;
  }
  struct stat st;
  void* page = MAP_FAILED;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    *why = ErrorWords(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
  } else if (st.st_size != 0 && st.st_size != static_cast<off_t>(kPageBytes)) {
    *why = "it holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(kPageBytes);
  } else if (st.st_size == 0 && (error = ReservePage(fd)) != 0) {
    *why = ErrorWords(error);
  } else {
    CatchPageFaults();
    page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) *why = ErrorWords(errno);
  }
  close(fd);
  return page == MAP_FAILED ? nullptr : static_cast<uint32_t*>(page);
}

// The page of the lock folder beside the file at host_path, null where there is
// none: one that cannot be used is said once (with tell), and not looked for again.
uint32_t* PageBeside(const std::string& host_path, bool make, bool tell) {
  size_t slash = host_path.rfind('/');
  std::string folder = (slash == std::string::npos ? "." : host_path.substr(0, slash)) + "/.locks";
  std::lock_guard<std::mutex> lock(g_pages_mutex);
  int count = g_page_count.load();
  for (int i = 0; i < count; ++i) {
    if (g_pages[i].folder == folder) return g_pages[i].words;
  }
  if (count == kMostPages) return nullptr;
  std::string why;
  uint32_t* words = OpenPage(folder, make, &why);
  if (words == nullptr && why.empty()) return nullptr;  // not made yet
  if (words == nullptr && tell) {
    TellOnce("The stations' shared page " + folder + "/" + kPageName + " cannot be used (" + why +
             "): this station's searches and changes wait in the system's locks alone, more "
             "slowly");
  }
  g_pages[count].folder = folder;
  g_pages[count].words = words;
  g_page_count.store(count + 1);
  return words;
}

uint32_t* AskWordOf(const std::string& host_path, dev_t device, ino_t inode, bool make, bool tell) {
  uint32_t* words = PageBeside(host_path, make, tell);
  if (words == nullptr) return nullptr;
  uint64_t hash =
      (static_cast<uint64_t>(device) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(inode);
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 32;
  return &words[(hash % kWords) * kWordsPerFile];
}

}  // namespace

bool LockLease::Bind(const BlockFile& file, long long offset, long long length, bool keep) {
  Unbind();
  bool wanted = true;
  if (!LeaseSetting(&wanted).ok() || !file.is_open()) return false;
  struct stat st;
  if (fstat(file.descriptor(), &st) != 0) return false;
  known_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  if (file.on_network()) return false;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kUnbound;
    if (!g_slots[i].state.compare_exchange_strong(expected, kBinding)) continue;
    Slot& slot = g_slots[i];
    slot.fd.store(file.descriptor());
    slot.offset = offset;
    slot.length = length;
    slot.kind = file.lock_kind();
    slot.device = st.st_dev;
    slot.inode = st.st_ino;
    slot.asked.store(nullptr);
    // Only a lock of the open file is kept: one of the process's would be dropped
    // by the close of any other descriptor of the file, behind the lease's back.
    slot.keep.store(keep && wanted && file.lock_kind() == LockKind::kOpenFile &&
                    !g_page_lost.load() && StartKeeper());
    slot.state.store(kNone);
    slot_ = i;
    host_path_ = file.host_path();
    page_looked_ = PageLook::kNot;
    return true;
  }
  return false;
}

// The page is looked for at the first command that locks, and made by the first
// that needs it (a lease kept, a writer's ask), not at Bind: a program that opens an
// index and never shares it (a store being made) makes no lock folder.
uint32_t* LockLease::Word(bool make) const {
  if (slot_ < 0) return nullptr;
  Slot& slot = g_slots[slot_];
  uint32_t* word = slot.asked.load(std::memory_order_relaxed);
  if (word != nullptr || page_looked_ == PageLook::kMade ||
      (page_looked_ == PageLook::kLooked && !make)) {
    return word;
  }
  page_looked_ = make ? PageLook::kMade : PageLook::kLooked;
  word = AskWordOf(host_path_, slot.device, slot.inode, make, slot.keep.load());
  slot.asked.store(word);
  return word;
}

void LockLease::Unbind() {
  known_ = false;
  if (slot_ < 0) return;
  GiveUp();
  g_slots[slot_].fd.store(-1);
  g_slots[slot_].state.store(kUnbound);
  slot_ = -1;
}

bool LockLease::Resume() {
  if (slot_ < 0) return false;
  Slot& slot = g_slots[slot_];
  int expected = kIdle;
  if (!slot.keep.load() || !slot.state.compare_exchange_strong(expected, kInUse)) return false;
  uint32_t* asked = slot.asked.load();
  if (asked == nullptr || AskOf(asked) != 0 || g_page_lost.load() ||
      NowNs() - slot.taken_ns.load() >= kMostHeldNs) {
    Unlock(slot);
    slot.state.store(kNone);
    return false;
  }
  return true;
}

void LockLease::Taken() {
  if (slot_ < 0) return;
  Slot& slot = g_slots[slot_];
  slot.taken_ns.store(NowNs());
  slot.state.store(kInUse);
}

void LockLease::Keep() {
  if (slot_ < 0) return;
  Slot& slot = g_slots[slot_];
  if (slot.state.load() != kInUse) return;
  int64_t now = NowNs();
  // Without the page no writer of this machine could ask for the lock: it is kept
  // only with one (a page cut short is found so by the look at the word).
  uint32_t* asked = slot.keep.load() ? Word(true) : nullptr;
  bool asking = asked != nullptr && AskOf(asked) != 0;
  if (asked == nullptr || asking || g_page_lost.load() ||
      now - slot.taken_ns.load() >= kMostHeldNs) {
    Unlock(slot);
    slot.state.store(kNone);
    return;
  }
  slot.idle_since_ns.store(now);
  g_last_kept_ns.store(now, std::memory_order_relaxed);
  slot.state.store(kIdle);
  if (g_keeper_unbounded.exchange(false)) {
    std::atomic_ref<uint32_t>(g_wake).fetch_add(1);
    WakeAll(&g_wake, false);
  }
}

void LockLease::GiveUp() {
  if (slot_ >= 0) GiveUpSlot(g_slots[slot_]);
}

void LockLease::BeforeLockChange() {
  if (!known_) return;
  for (Slot& slot : g_slots) {
    if (!Bound(slot.state.load()) || slot.device != device_ || slot.inode != inode_) continue;
    GiveUpSlot(slot);
  }
}

uint32_t LockLease::AskToLetGo(bool slow) {
  if (Word(true) == nullptr) return 0;
  std::atomic_ref<uint32_t> ref(*Word(true));
  uint32_t ask = NewToken() | (1u << kRowShift);
  uint32_t seen = ref.load();
  // Writers noted as waiting still wait (the note stays for this writer's end),
  // and readers asleep still sleep.
  while (!ref.compare_exchange_weak(
      seen, ask | (seen & (kWriterWaits | kReaderSleeps)) | (slow ? kSlowChange : 0))) {
  }
  return ask;
}

void LockLease::WakeKeepers() {
  if (Word() != nullptr) WakeAll(Word(), true);
}

// Ends the ask (the word holds `seen`, whose ask is this writer's): the readers
// that went to sleep on it are woken.
static void EndAsk(std::atomic_ref<uint32_t>& ref, uint32_t* word, uint32_t ask, uint32_t seen) {
  while ((seen & kAskBits) == ask) {
    if (ref.compare_exchange_weak(seen, 0)) {
      if ((seen & kReaderSleeps) != 0) WakeAll(word, true);
      return;
    }
  }
}

void LockLease::DoneAsking(uint32_t ask) {
  if (slot_ < 0 || ask == 0 || Word() == nullptr) return;
  uint32_t* word = Word();
  std::atomic_ref<uint32_t> ref(*word);
  uint32_t seen = ref.load();
  if ((seen & kAskBits) != ask) return;  // forgotten as stale, or taken over
  if ((seen & kWriterWaits) != 0 && (ask >> kRowShift) < kMostInRow) {
    // A writer of this machine waits for its turn: the readers stay out for it, so
    // that they are not let in and asked out again between the two changes.
    uint32_t handed = (seen & ~kWriterWaits) | kHandedOn;
    if (ref.compare_exchange_strong(seen, handed)) {
      // The clock may be one a test fakes: the count of rounds ends the wait as well.
      int64_t start = NowNs();
      int64_t most_ns = g_hand_over_ns.load(std::memory_order_relaxed);
      unsigned most_rounds = g_most_spin_rounds.load(std::memory_order_relaxed);
      for (unsigned round = 0; round < most_rounds && NowNs() - start < most_ns; ++round) {
        seen = ref.load();
        if ((seen & kAskBits) != ask) return;  // the next writer took it
        __builtin_ia32_pause();
      }
      seen = ref.load();
    }
  }
  EndAsk(ref, word, ask, seen);
}

LockLease::Turn LockLease::WriterTurn() const {
  if (Word() == nullptr) return Turn::kOpen;
  std::atomic_ref<uint32_t> ref(*Word());
  uint32_t seen = ref.load();
  if ((seen & kAskBits) == 0) return Turn::kOpen;
  if ((seen & kHandedOn) != 0) return Turn::kHandedOn;
  if ((seen & kSlowChange) != 0) return Turn::kSlowWriterAtCommand;
  if ((seen & kWriterWaits) == 0) ref.compare_exchange_strong(seen, seen | kWriterWaits);
  return Turn::kWriterAtCommand;
}

uint32_t LockLease::TakeHandedOn(bool slow) {
  if (Word() == nullptr) return 0;
  std::atomic_ref<uint32_t> ref(*Word());
  uint32_t seen = ref.load();
  if ((seen & kHandedOn) == 0) return 0;
  uint32_t row = ((seen & kAskBits) >> kRowShift) + 1;
  uint32_t ask = NewToken() | (row << kRowShift);
  // The other writers that wait note themselves again.
  return ref.compare_exchange_strong(seen, ask | (seen & kReaderSleeps) | (slow ? kSlowChange : 0))
             ? ask
             : 0;
}

void LockLease::WaitWhileAsked() const {
  if (Word() == nullptr) return;
  uint32_t* word = Word();
  std::atomic_ref<uint32_t> ref(*word);
  int64_t start = NowNs();
  int64_t spin_ns = g_reader_spin_ns.load(std::memory_order_relaxed);
  unsigned most_rounds = g_most_spin_rounds.load(std::memory_order_relaxed);
  unsigned rounds = 0;
  for (;;) {
    uint32_t seen = ref.load();
    if ((seen & kAskBits) == 0) return;
    int64_t waited = NowNs() - start;
    if (waited >= kMostAskedWaitNs) return;
    if (waited < spin_ns && rounds < most_rounds && (seen & kSlowChange) == 0) {
      for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
      // The writer may be waiting for a core (a machine with fewer cores than stations).
      if (++rounds % LockLease::kYieldEvery == 0) sched_yield();
      continue;
    }
    // Asleep from here: the writer that ends the ask wakes whoever noted it.
    if ((seen & kReaderSleeps) == 0 && !ref.compare_exchange_strong(seen, seen | kReaderSleeps)) {
      continue;
    }
    timespec span{0, static_cast<long>(kMostAskedWaitNs - waited)};
    syscall(SYS_futex, word, FUTEX_WAIT, seen | kReaderSleeps, &span, nullptr, 0);
  }
}

bool LockLease::Asked() const {
  return Word() != nullptr && AskOf(Word()) != 0;
}

void LockLease::ForgetStaleAsk() {
  if (Word() == nullptr) return;
  uint32_t* word = Word();
  uint32_t seen = LoadWord(word);
  if (seen != 0 && std::atomic_ref<uint32_t>(*word).compare_exchange_strong(seen, 0) &&
      (seen & kReaderSleeps) != 0) {
    WakeAll(word, true);
  }
}

// A writer whose turn in line has come and who takes no step for this long (it
// died, or is kept from its core) is passed over once nobody holds the queue byte.
constexpr int64_t kStaleTurnNs = 2'000'000;

namespace {

// The bit a writer in line sleeps on: its ticket's.
uint32_t TicketBit(uint32_t ticket) {
  return 1u << (ticket % 32);
}

// How long a turn in line has lasted lately, as the writer next in line saw it (a
// rolling mean): the writer next in line waits awake only while a turn is that
// short, since a wait that outlasts its spin costs a core and saves nothing.
std::atomic<int64_t> g_turn_ns{0};
constexpr int64_t kLeastTurnSpinNs = 20'000;

void NoteTurn(int64_t took_ns) {
  int64_t mean = g_turn_ns.load(std::memory_order_relaxed);
  g_turn_ns.store(mean + (took_ns - mean) / 8, std::memory_order_relaxed);
}

// Counts a turn done, never past the tickets given out, and wakes the writer that
// may go to the lock now (should it have gone to sleep) and the one behind it, which
// waits awake from now on: the turn after this one goes over without a wake.
void CountTurn(uint32_t* word) {
  std::atomic_ref<uint32_t> next(word[1]);
  std::atomic_ref<uint32_t> done(word[2]);
  uint32_t seen = done.load();
  do {
    if (static_cast<int32_t>(next.load() - seen) <= 0) return;
  } while (!done.compare_exchange_weak(seen, seen + 1));
  uint32_t head = seen + 1;
  uint32_t in_line = next.load() - head;
  if (in_line == 0 || in_line > LockLease::kTicketsAhead) return;
  uint32_t bits = TicketBit(head) | (in_line > 1 ? TicketBit(head + 1) : 0);
  syscall(SYS_futex, &word[2], FUTEX_WAKE_BITSET, INT_MAX, nullptr, nullptr, bits);
}

// Ends the ticket's turn once, whoever sees it end first: its writer, or one that
// finds that writer's process gone.
bool EndTicket(uint32_t* word, uint32_t ticket, uint32_t holder) {
  std::atomic_ref<uint32_t> slot(word[3 + ticket % kLineRing]);
  if (holder == 0 || !slot.compare_exchange_strong(holder, 0)) return false;
  CountTurn(word);
  return true;
}

// The turns of the writers among the first `count` in line whose processes are gone
// (killed while they waited or at their commands) are done.
void EndTurnsOfTheDead(uint32_t* word, uint32_t done, uint32_t count) {
  for (uint32_t ticket = done; ticket != done + count; ++ticket) {
    uint32_t holder = std::atomic_ref<uint32_t>(word[3 + ticket % kLineRing]).load();
    if (holder != 0 && kill(static_cast<pid_t>(holder), 0) != 0 && errno == ESRCH) {
      EndTicket(word, ticket, holder);
    }
  }
}

}  // namespace

uint32_t LockLease::WaitInLine(bool slow) {
  const uint32_t at_the_lock = slow ? kAtTheLockSlow : 1;
  uint32_t* word = Word(true);
  if (word == nullptr || g_page_lost.load()) return 0;
  std::atomic_ref<uint32_t> next(word[1]);
  std::atomic_ref<uint32_t> done(word[2]);
  uint32_t ticket = next.fetch_add(1);
  std::atomic_ref<uint32_t>(word[3 + ticket % kLineRing]).store(static_cast<uint32_t>(getpid()));
  const Slot& slot = g_slots[slot_];
  int64_t start = NowNs();
  int64_t moved = start;
  int64_t second_since = -1;  // when this writer came next in line
  unsigned rounds = 0;
  uint32_t last = done.load();
  for (;;) {
    uint32_t now_done = done.load();
    uint32_t ahead = ticket - now_done;
    int64_t now = NowNs();
    if (ahead < at_the_lock || ahead > kTicketsAhead) {
      if (second_since >= 0) NoteTurn(now - second_since);
      return ticket + 1;  // its turn, or passed
    }
    if (now_done != last) {
      last = now_done;
      moved = now;
    } else if (now - moved >= kStaleTurnNs) {
      // Nobody ahead took a step for a while, and no process of theirs is known to
      // be gone: one waits for a core, or its ticket was given out too long ago to
      // be looked up. Where nobody holds the queue byte, the line moves on.
      bool held = true;
      if (FcntlLockInTheWay(slot.fd.load(), F_WRLCK, static_cast<off_t>(slot.offset), 1, &held,
                            nullptr, slot.kind) == 0 &&
          !held) {
        CountTurn(word);
      }
      moved = now;
      continue;
    }
    if (now - start >= g_most_in_line_ns.load(std::memory_order_relaxed)) return ticket + 1;
    if (ahead == at_the_lock) {
      // Next in line: wait awake for a turn at the lock to end, where turns have
      // been short lately; the writers behind sleep.
      if (second_since < 0) second_since = now;
      int64_t spin_ns = 4 * g_turn_ns.load(std::memory_order_relaxed) + kLeastTurnSpinNs;
      if (spin_ns > g_writer_spin_ns.load(std::memory_order_relaxed)) spin_ns = 0;
      if (now - second_since < spin_ns &&
          rounds < g_most_spin_rounds.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
        // The writer at the head may be waiting for a core (more stations than cores).
        if (++rounds % LockLease::kYieldEvery == 0) sched_yield();
        continue;
      }
      // The one next in line looks for writers at the lock that are gone every
      // millisecond.
      EndTurnsOfTheDead(word, now_done, at_the_lock);
    }
    timespec until;
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &until);
    until.tv_nsec += ahead == at_the_lock ? 1'000'000 : 10'000'000;
    if (until.tv_nsec >= 1'000'000'000) {
      until.tv_nsec -= 1'000'000'000;
      ++until.tv_sec;
    }
    // Woken when the turn that lets it go to the lock ends, or the one before.
    syscall(SYS_futex, &word[2], FUTEX_WAIT_BITSET, now_done, &until, nullptr,
            TicketBit(ticket - at_the_lock + 1));
  }
}

void LockLease::LeaveLine(uint32_t place) {
  uint32_t* word = Word();
  if (place == 0 || word == nullptr) return;
  // A ticket given out kLineRing later (more writers in line than that) holds the
  // place of this one's process: the turn is done all the same.
  if (!EndTicket(word, place - 1, static_cast<uint32_t>(getpid()))) CountTurn(word);
}

void LockLease::SetSpins(const Spins& spins) {
  g_hand_over_ns.store(spins.hand_over_ns);
  g_reader_spin_ns.store(spins.reader_spin_ns);
  g_writer_spin_ns.store(spins.writer_spin_ns);
  g_most_in_line_ns.store(spins.most_in_line_ns);
  g_most_spin_rounds.store(spins.most_rounds);
}

LockLease::Spins LockLease::spins() {
  return {g_hand_over_ns.load(), g_reader_spin_ns.load(), g_writer_spin_ns.load(),
          g_most_in_line_ns.load(), g_most_spin_rounds.load()};
}

void GiveUpKeptLeases() {
  for (Slot& slot : g_slots) ReleaseKept(slot);
}

}  // namespace platform

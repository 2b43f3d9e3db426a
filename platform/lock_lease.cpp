#include "platform/lock_lease.h"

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
#include <system_error>
#include <thread>

#include "platform/settings.h"

namespace platform {
namespace {

// A slot's states. Only the slot's owner (the program's thread) moves it out of
// kNone and into or out of kInUse; the keeper and the stop handler only ever take
// a kept lease (kIdle) through kReleasing, so that nothing lets go of a lock that
// a command is using, and the owner waits out a release in progress before it
// takes the lock again (a release landing after that would drop the new lock).
enum SlotState : int { kUnbound, kNone, kInUse, kIdle, kReleasing };

struct Slot {
  std::atomic<int> state{kUnbound};
  std::atomic<int> fd{-1};
  long long offset = 0;
  long long length = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::atomic<int64_t> taken_ns{0};
  std::atomic<int64_t> idle_since_ns{0};
  uint32_t* asked = nullptr;  // the file's word in the machine's page, or null
  bool keep = false;          // ZEB_LEASE: off still asks others to let go
};

constexpr int kSlots = 64;
Slot g_slots[kSlots];

// The machine's page of ask words, one word per file by a hash of its device and
// inode (two files sharing a word only cost each other a lease now and then).
constexpr const char* kPageName = "/zeb-index-turns";
constexpr size_t kWords = 16384;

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
// A spin on an ask word ends after this many rounds whatever the clock says (a
// test may fake it), far more than its time takes on any machine.
constexpr unsigned kMostSpinRounds = 100'000;
uint32_t g_wake = 0;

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

void Unlock(Slot& slot) {
  struct flock request;
  std::memset(&request, 0, sizeof(request));
  request.l_type = F_UNLCK;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(slot.offset);
  request.l_len = static_cast<off_t>(slot.length);
  fcntl(slot.fd.load(), F_SETLK, &request);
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
  return (slot.asked != nullptr && AskOf(slot.asked) != 0) ||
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
      if (busy && state != kUnbound && slot.keep) watch(slot.asked);
      if (state == kInUse) {
        deadline = std::min(deadline, now + LockLease::kMostIdleNs);
      } else if (state == kIdle) {
        if (Due(slot, now)) {
          ReleaseKept(slot);
          continue;
        }
        deadline = std::min<int64_t>({deadline, slot.idle_since_ns.load() + LockLease::kMostIdleNs,
                                      slot.taken_ns.load() + LockLease::kMostHeldNs});
        watch(slot.asked);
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
    if (slot.state.load() != kUnbound) slot.state.store(kNone);
    slot.keep = false;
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
  // The keeper takes no signals: they stay the program's thread's, as before.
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

uint32_t* AskWordOf(dev_t device, ino_t inode) {
  static uint32_t* words = [] {
    int fd = shm_open(kPageName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return static_cast<uint32_t*>(nullptr);
    fchmod(fd, 0666);  // stations of every user of the machine share it
    struct stat st;
    size_t bytes = kWords * sizeof(uint32_t);
    if (fstat(fd, &st) != 0 ||
        (st.st_size < static_cast<off_t>(bytes) && ftruncate(fd, static_cast<off_t>(bytes)) != 0)) {
      close(fd);
      return static_cast<uint32_t*>(nullptr);
    }
    void* page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return page == MAP_FAILED ? nullptr : static_cast<uint32_t*>(page);
  }();
  if (words == nullptr) return nullptr;
  uint64_t hash =
      (static_cast<uint64_t>(device) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(inode);
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 32;
  return &words[hash % kWords];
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
    if (!g_slots[i].state.compare_exchange_strong(expected, kNone)) continue;
    Slot& slot = g_slots[i];
    slot.fd.store(file.descriptor());
    slot.offset = offset;
    slot.length = length;
    slot.device = st.st_dev;
    slot.inode = st.st_ino;
    slot.asked = AskWordOf(st.st_dev, st.st_ino);
    slot.keep = keep && wanted && StartKeeper();
    slot_ = i;
    return true;
  }
  return false;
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
  if (!slot.keep || !slot.state.compare_exchange_strong(expected, kInUse)) return false;
  if ((slot.asked != nullptr && AskOf(slot.asked) != 0) ||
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
  if (!slot.keep || (slot.asked != nullptr && AskOf(slot.asked) != 0) ||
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
    if (slot.state.load() == kUnbound || slot.device != device_ || slot.inode != inode_) continue;
    GiveUpSlot(slot);
  }
}

uint32_t LockLease::AskToLetGo(bool slow) {
  if (slot_ < 0 || g_slots[slot_].asked == nullptr) return 0;
  std::atomic_ref<uint32_t> ref(*g_slots[slot_].asked);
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
  if (slot_ >= 0 && g_slots[slot_].asked != nullptr) WakeAll(g_slots[slot_].asked, true);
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
  if (slot_ < 0 || ask == 0 || g_slots[slot_].asked == nullptr) return;
  uint32_t* word = g_slots[slot_].asked;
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
      for (unsigned round = 0; round < kMostSpinRounds && NowNs() - start < kHandOverNs; ++round) {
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
  if (slot_ < 0 || g_slots[slot_].asked == nullptr) return Turn::kOpen;
  std::atomic_ref<uint32_t> ref(*g_slots[slot_].asked);
  uint32_t seen = ref.load();
  if ((seen & kAskBits) == 0) return Turn::kOpen;
  if ((seen & kHandedOn) != 0) return Turn::kHandedOn;
  if ((seen & kSlowChange) != 0) return Turn::kSlowWriterAtCommand;
  if ((seen & kWriterWaits) == 0) ref.compare_exchange_strong(seen, seen | kWriterWaits);
  return Turn::kWriterAtCommand;
}

uint32_t LockLease::TakeHandedOn(bool slow) {
  if (slot_ < 0 || g_slots[slot_].asked == nullptr) return 0;
  std::atomic_ref<uint32_t> ref(*g_slots[slot_].asked);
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
  if (slot_ < 0 || g_slots[slot_].asked == nullptr) return;
  uint32_t* word = g_slots[slot_].asked;
  std::atomic_ref<uint32_t> ref(*word);
  int64_t start = NowNs();
  unsigned rounds = 0;
  for (;;) {
    uint32_t seen = ref.load();
    if ((seen & kAskBits) == 0) return;
    int64_t waited = NowNs() - start;
    if (waited >= kMostAskedWaitNs) return;
    if (waited < kSpinNs && rounds < kMostSpinRounds && (seen & kSlowChange) == 0) {
      for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
      // The writer may be waiting for a core (a machine with fewer cores than stations).
      if (++rounds % 64 == 0) sched_yield();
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
  return slot_ >= 0 && g_slots[slot_].asked != nullptr && AskOf(g_slots[slot_].asked) != 0;
}

void LockLease::ForgetStaleAsk() {
  if (slot_ < 0 || g_slots[slot_].asked == nullptr) return;
  uint32_t* word = g_slots[slot_].asked;
  uint32_t seen = LoadWord(word);
  if (seen != 0 && std::atomic_ref<uint32_t>(*word).compare_exchange_strong(seen, 0) &&
      (seen & kReaderSleeps) != 0) {
    WakeAll(word, true);
  }
}

void GiveUpKeptLeases() {
  for (Slot& slot : g_slots) ReleaseKept(slot);
}

}  // namespace platform

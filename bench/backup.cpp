// How long one backup keeps a busy store's stations waiting, and how large its
// archive is against the store.
//
// A demo store of 30,000 customers (and its 32,766 A/R transactions). Eight
// stations, each a process of its own, work without pause while zeb-backup's copy
// is taken, in this process, the way the tool takes it: six look customers and A/R
// transactions up (G commands on the customer and the A/R index), two change the
// daily transactions index (R commands giving one of its keys another text and
// back, so that it still points only at records its data file holds), each under
// the data file's whole-file lock as the suite's writers take it. A station's wait is the
// longest of its commands that overlapped a backup; the longest command of the same stations with
// no backup running is printed beside it.
//
//   (a) The longest wait of a station during one backup, median over the rounds:
//       goal at most 250 ms.
//   (b) The time the copy held the store's locks (what the tool reports), for scale.
//   (c) The archive's size against the store's files, for scale.
#include "tools/backup/backup.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "data/indexkit/kit.h"
#include "platform/locks/locks.h"
#include "services/network.h"
#include "tools/setup/store_setup.h"

namespace {

constexpr int kCustomers = 30000;
constexpr int kStations = 8;
constexpr int kWriters = 2;  // the last stations
constexpr int kRounds = 7;

// What the stations and the benchmark share, in memory all of them map.
struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<bool> backing_up{false};
  // Per station, in microseconds: the longest command that overlapped a backup in
  // this round, and the longest with none running.
  std::atomic<long long> longest_during[kStations];
  std::atomic<long long> longest_quiet[kStations];
  std::atomic<int> ready{0};
};

void Raise(std::atomic<long long>& longest, long long value) {
  long long seen = longest.load();
  while (value > seen && !longest.compare_exchange_weak(seen, value)) {
  }
}

[[noreturn]] void RunStation(Shared* shared, int station) {
  namespace kit = data::indexkit;
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  kit::RunCommand("Y\\2", status, record, offset);
  kit::RunCommand("O\\ZbCust.IDX\\1", status, record, offset);
  kit::RunCommand("O\\ZbArtr.IDX\\2", status, record, offset);
  kit::RunCommand("O\\ZbTran.IDX\\3", status, record, offset);
  if (status != 0) {
    std::fprintf(stderr, "station %d cannot open the indexes (status %d)\n", station, status);
    _exit(1);
  }
  // A writer's entry of the daily transactions index: the station-th from the first.
  bool writer = station >= kStations - kWriters;
  kit::RunCommand("F\\1\\3", status, record, offset);
  for (int i = 0; i < station && status == 0; ++i) kit::RunCommand("N\\3", status, record, offset);
  std::string key(reinterpret_cast<const char*>(kit::MemoryArea() + offset));
  int16_t entry_record = record;
  platform::LockSet locks;
  platform::LockName data_lock = services::RecordLock("ZbTran.Dat", 0);
  std::string changed = key + "W";
  shared->ready++;
  unsigned serial = static_cast<unsigned>(station) * 7919u;
  while (!shared->stop.load()) {
    serial = serial * 1103515245u + 12345u;
    std::string command;
    if (writer) {
      command = "R\\1\\" + std::to_string(entry_record) + "\\3\\" + key + "\\" + changed;
      std::swap(key, changed);
    } else {
      // A customer code or an account's A/R key: the leading digits of a random number.
      command = (serial & 1) != 0 ? "G\\1\\1\\" : "G\\1\\2\\";
      command += std::to_string((serial >> 8) % 100);
    }
    bool during = shared->backing_up.load();
    auto start = std::chrono::steady_clock::now();
    bool granted = true;
    if (writer && !(locks.Lock({data_lock}, true, &granted).ok() && granted)) {
      std::fprintf(stderr, "station %d cannot lock ZbTran.Dat\n", station);
      _exit(1);
    }
    kit::RunCommand(command, status, record, offset);
    if (writer) locks.Unlock(data_lock);
    if (writer && status != 0) {
      std::fprintf(stderr, "station %d: %s gave status %d\n", station, command.c_str(), status);
      _exit(1);
    }
    long long took = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    during = during || shared->backing_up.load();
    Raise(during ? shared->longest_during[station] : shared->longest_quiet[station], took);
  }
  _exit(0);
}

uint64_t StoreBytes(const std::string& directory) {
  uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

}  // namespace

int main() {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bench-backup-" + std::to_string(getpid()));
  std::string store = (root / "store").string();
  tools::setup::StoreOptions options;
  options.demo = true;
  options.customers = kCustomers;
  if (!tools::setup::CreateStore(store, options).ok()) {
    std::fprintf(stderr, "cannot make the store %s\n", store.c_str());
    return 1;
  }
  std::filesystem::current_path(store);
  unsetenv("ZEB_STATION");

  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  Shared* shared = new (memory) Shared();
  std::vector<pid_t> stations;
  for (int i = 0; i < kStations; ++i) {
    pid_t pid = fork();
    if (pid == 0) RunStation(shared, i);
    stations.push_back(pid);
  }
  while (shared->ready.load() < kStations) usleep(1000);

  std::vector<double> waits;
  std::vector<double> quiets;
  std::vector<double> held;
  std::vector<double> sizes;
  uint64_t store_bytes = StoreBytes(store);
  bool failed = false;
  for (int round = 0; round < kRounds && !failed; ++round) {
    for (int i = 0; i < kStations; ++i) {
      shared->longest_during[i] = 0;
      shared->longest_quiet[i] = 0;
    }
    usleep(200000);  // the stations' own longest command, with no backup
    tools::backup::BackupOptions backup;
    backup.store = store;
    backup.archive = (root / ("round-" + std::to_string(round) + ".tar.zst")).string();
    backup.suite_version = "bench";
    tools::backup::BackupResult result;
    shared->backing_up = true;
    platform::Status status = tools::backup::BackUpStore(backup, &result);
    shared->backing_up = false;
    usleep(50000);
    if (!status.ok()) {
      std::fprintf(stderr, "backup failed: %s\n", status.message().c_str());
      failed = true;
      break;
    }
    long long during = 0;
    long long quiet = 0;
    for (int i = 0; i < kStations; ++i) {
      during = std::max(during, shared->longest_during[i].load());
      quiet = std::max(quiet, shared->longest_quiet[i].load());
    }
    waits.push_back(static_cast<double>(during) / 1000.0);
    quiets.push_back(static_cast<double>(quiet) / 1000.0);
    held.push_back(static_cast<double>(result.held.count()) / 1000.0);
    sizes.push_back(static_cast<double>(result.archive_bytes) / static_cast<double>(store_bytes));
    std::filesystem::remove(backup.archive);
  }
  shared->stop = true;
  for (pid_t pid : stations) waitpid(pid, nullptr, 0);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(root);
  if (failed) return 1;

  std::printf(
      "backup of a store of %d customers (%.1f MB) while %d stations look up and %d change an "
      "index without pause, %d rounds\n",
      kCustomers, static_cast<double>(store_bytes) / 1e6, kStations - kWriters, kWriters, kRounds);
  bench::Spread wait = bench::SpreadOf(waits);
  bench::Spread hold = bench::SpreadOf(held);
  bench::PrintFigure("longest wait of a station during one backup, median (max " +
                         std::to_string(static_cast<int>(wait.max)) + " ms)",
                     wait.median, "ms", bench::Goal::AtMost(250));
  bench::PrintFigure("longest command of a station with no backup running, median",
                     bench::SpreadOf(quiets).median, "ms", bench::Goal::None());
  bench::PrintFigure("time the backup held the store's locks, median", hold.median, "ms",
                     bench::Goal::None());
  bench::PrintFigure("archive size / store size", bench::SpreadOf(sizes).median, "",
                     bench::Goal::None());
  return 0;
}

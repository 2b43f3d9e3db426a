// A customer's A/R entries through the index kit, as the account summary reads them:
// every entry whose 20-byte key begins with the customer's 10-character code, on an
// index of 32,766 entries (3,000 customers, 1 to 21 entries each), in network mode 2
// with the kit's flushes off. Prints the time of one V command per customer (the list
// under one lock) over a G and then A commands until the code changes (a lock each),
// round by round. Goal: at most 0.70.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "data/index_access.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"

namespace {

constexpr int kCustomers = 3000;
constexpr int kEntries = 32766;
constexpr int kRounds = 7;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_list: %s\n", what.c_str());
  std::exit(1);
}

std::string Code(int customer) {
  char code[16];
  std::snprintf(code, sizeof(code), "%010d", customer * 7 + 1000000);
  return code;
}

// Reads every customer's entries with G and A; returns how many it read.
size_t ByGAndA() {
  size_t read = 0;
  for (int c = 0; c < kCustomers; ++c) {
    std::string code = Code(c);
    std::string get = "G";
    data::IndexResult found = data::IndexKeyed(get, 1, code);
    while (found.ok() && data::IndexCurrentKey(found, 1, 10) == code) {
      ++read;
      std::string key = data::IndexCurrentKey(found, 1, 20);
      std::string after = "A";
      found = data::IndexAfter(after, 1, key, found.record);
    }
  }
  return read;
}

size_t ByList(std::vector<data::IndexListEntry>* entries) {
  size_t read = 0;
  for (int c = 0; c < kCustomers; ++c) {
    data::IndexList(1, Code(c), entries);
    read += entries->size();
  }
  return read;
}

}  // namespace

int main() {
  std::string directory = std::filesystem::temp_directory_path() / "bench_list_XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) Fail("no scratch directory");
  std::filesystem::current_path(directory);
  setenv("ZEB_SYNC", "off", 1);
  if (!data::indexkit::CreateIndex("C:ARTR.IDX", 20, 1, 'A').ok()) Fail("cannot create");
  data::FileLocation file;
  file.data_path = "C:ARTR.DAT";
  file.index_path = "C:ARTR.IDX";
  file.record_length = 64;
  if (!data::IndexOpen(1, file).ok()) Fail("cannot open");
  for (int i = 0; i < kEntries; ++i) {
    int customer = (i * 7919) % kCustomers;
    char rest[16];
    std::snprintf(rest, sizeof(rest), "%010d", i);
    std::string insert = "I";
    if (!data::IndexKeyed(insert, 1, Code(customer) + rest).ok()) Fail("cannot fill");
  }
  std::vector<data::IndexListEntry> entries;
  size_t by_g = 0;
  size_t by_v = 0;
  bench::Rounds rounds = bench::Alternate(
      kRounds, [&] { by_v = ByList(&entries); }, [&] { by_g = ByGAndA(); });
  if (by_g != kEntries || by_v != kEntries) Fail("the two ways read different entries");
  bench::PrintRatios("a customer's entries by V / by G and A", rounds.TimeRatios(),
                     bench::Goal::AtMost(0.7));
  data::indexkit::ResetKit();
  data::DataFiles[1].Close();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}

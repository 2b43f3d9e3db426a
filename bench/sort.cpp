// The sort kit on a customer master of 65,535 account customers (256-byte records),
// every one selected as the account summary selects them (status "O", type "A "),
// against the least a program could do for the same order: read the file once,
// whole, take the key and record number of each selected record and
// std::stable_sort them. The two sides take turns, one run each per round; prints
// the per-round ratios of the kit's time over the reference's for the name order
// (45-byte keys) and the telephone order (10 bytes). Goal: at most 2.0.
// Both sides' orders are compared first; the kit's output file is part of its time.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "data/sortkit/sort_kit.h"
#include "platform/files/files.h"

namespace {

constexpr int kRecords = 65535;
constexpr int kRecordLength = 256;
constexpr int kRounds = 11;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_sort: %s\n", what.c_str());
  std::exit(1);
}

// Customers with names drawn from a few hundred, so equal names are common.
std::string MakeCustomerFile() {
  static const char* const kLast[] = {"Miller", "Smith",  "Jones",  "Brown", "Davis",  "Garcia",
                                      "Wilson", "Taylor", "Clark",  "Lewis", "Walker", "Young",
                                      "Allen",  "King",   "Wright", "Scott", "Green",  "Baker"};
  static const char* const kFirst[] = {"Anna",  "Ben",  "Carla", "Dan",   "Eva",
                                       "Frank", "Gail", "Hugo",  "Irene", "Jack",
                                       "Kate",  "Leo",  "Mona",  "Nick",  "Olga"};
  std::mt19937 random(65535);
  std::string file;
  file.reserve(static_cast<size_t>(kRecords) * kRecordLength);
  for (int i = 0; i < kRecords; ++i) {
    std::string record(kRecordLength, ' ');
    record[0] = 'O';
    std::string phone = std::to_string(2000000000ULL + random());
    record.replace(1, phone.size(), phone);
    std::string name = std::string(kLast[random() % std::size(kLast)]) + " " +
                       kFirst[random() % std::size(kFirst)] + " " +
                       static_cast<char>('A' + random() % 26) + ".";
    record.replace(11, name.size(), name);
    record.replace(133, 2, "A ");
    record.replace(137, 2, " 1");
    file += record;
  }
  return file;
}

// The reference: one read of the whole file, the selected records' keys with their
// record numbers, std::stable_sort.
template <size_t kWidth>
std::vector<uint16_t> ReferenceOrder(size_t offset) {
  struct Entry {
    std::array<char, kWidth> key;
    uint16_t record;
  };
  std::ifstream in("CUST.DAT", std::ios::binary);
  std::string file(std::filesystem::file_size("CUST.DAT"), '\0');
  if (!in.read(file.data(), static_cast<std::streamsize>(file.size()))) Fail("cannot read");
  std::vector<Entry> entries;
  for (size_t i = 0; i + kRecordLength <= file.size(); i += kRecordLength) {
    const char* record = file.data() + i;
    if (record[0] != 'O' || std::memcmp(record + 133, "A ", 2) != 0) continue;
    Entry entry;
    std::memcpy(entry.key.data(), record + offset, kWidth);
    entry.record = static_cast<uint16_t>(i / kRecordLength + 1);
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::memcmp(a.key.data(), b.key.data(), kWidth) < 0;
  });
  std::vector<uint16_t> order;
  order.reserve(entries.size());
  for (const Entry& entry : entries) order.push_back(entry.record);
  return order;
}

std::vector<uint16_t> KitOrder(const std::string& key) {
  std::string text = "7\\1\\0\\0\\C:CUST.DAT\\C:TSAC1.1\\0\\" + std::to_string(kRecordLength) +
                     "\\N\\N\\0\\" + key + "\\0\\N\\R\\1\\1\\A\\E\\O\\R\\134\\2\\A\\E\\A \\0";
  uint16_t count = 0;
  platform::Status status = data::sortkit::RunSort(text, &count);
  if (!status.ok()) Fail(status.message());
  std::string output;
  if (!platform::ReadWholeFile("C:TSAC1.1", &output).ok()) Fail("cannot read the sort output");
  std::vector<uint16_t> order;
  for (size_t i = 0; i + 1 < output.size(); i += 2) {
    order.push_back(data::sortkit::DecodeRecordNumber(std::string_view(output).substr(i, 2)));
  }
  if (order.size() != count) Fail("the count is not the output's length");
  return order;
}

template <size_t kWidth>
void Measure(const char* what, const std::string& key, size_t offset) {
  if (KitOrder(key) != ReferenceOrder<kWidth>(offset)) Fail(std::string(what) + ": orders differ");
  bench::Rounds times = bench::Alternate(
      kRounds, [&] { KitOrder(key); }, [&] { ReferenceOrder<kWidth>(offset); });
  std::printf("%-23s kit %7.1f ms, reference %7.1f ms (medians)\n", what,
              bench::SpreadOf(times.a()).median * 1000, bench::SpreadOf(times.b()).median * 1000);
  bench::PrintRatios("    kit / reference", times.TimeRatios(), bench::Goal::AtMost(2.0));
}

}  // namespace

int main() {
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("zeb-bench-sort-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::filesystem::current_path(directory);
  if (!platform::WriteWholeFile("C:CUST.DAT", MakeCustomerFile()).ok()) Fail("cannot write");

  std::printf(
      "sort kit against one read of the file + std::stable_sort of the keys, %d records of %d "
      "bytes, %d rounds\n",
      kRecords, kRecordLength, kRounds);
  Measure<45>("name (12, 45 bytes)", "12\\45\\A\\A", 11);
  Measure<10>("telephone (2, 10 bytes)", "2\\10\\A\\A", 1);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
  return 0;
}

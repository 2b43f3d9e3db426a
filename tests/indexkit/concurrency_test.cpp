// Four stations, four real processes, one index in network mode 2: each inserts,
// deletes, replaces and searches its own records while the others do the same.
// Afterwards the index must be sound and hold exactly what the stations report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "tests/indexkit/kit_fixture.h"
#include "tests/support/child_process.h"

namespace indexkit_test {
namespace {

// The ranges tested against choice below give 45 inserts, 20 deletes, 10 replaces, 15 searches and
// 10 walks in a hundred steps. A station thus gains about 25 records per hundred steps, or some
// 1000 over its 4000.
constexpr int kStations = 4;
constexpr int kCommandsPerStation = 4000;

struct Keys {
  std::string name;  // key 1, unique to the record
  std::string code;  // key 2, shared by many records
};

// One station's work; returns an empty text or what went wrong. Its records at the
// end go to the report file, one "record name code" line each.
std::string RunStation(int station, const std::string& report_file) {
  data::indexkit::ResetKit();
  if (Send("Y\\2").status != kit::kOk || Send("O\\C:SHARED.IDX\\1").status != kit::kOk)
    return "cannot open";
  // Each station gets its own seed, so the four make different choices, and a station's choices do
  // not hang on the timing of the others.
  std::mt19937 random(static_cast<unsigned>(station) * 7919u);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // This station's live records by record number. No other station changes them, so a command on
  // one of them has to succeed whatever the others are doing.
  std::map<int, Keys> mine;
  int serial = 0;
  for (int step = 0; step < kCommandsPerStation; ++step) {
    int choice = pick(0, 99);
    // With no records left an insert is forced, since the pick of an existing record below needs a
    // range that is not empty.
    if (choice < 45 || mine.empty()) {
      // The station prefix and a serial that is never reused keep names unique across stations, as
      // in "S2-17"; the code is one of only 31, C0 to C30.
      Keys keys{"S" + std::to_string(station) + "-" + std::to_string(++serial),
                "C" + std::to_string(pick(0, 30))};
      Reply reply = Send("I\\1\\" + keys.name + "\\" + keys.code);
      if (reply.status != kit::kOk) return "insert: status " + std::to_string(reply.status);
      if (!mine.emplace(reply.record, keys).second) {
        return "record " + std::to_string(reply.record) + " given out twice";
      }
      continue;
    }
    auto it = mine.begin();
    std::advance(it, pick(0, static_cast<int>(mine.size()) - 1));
    auto& [record, keys] = *it;
    std::string number = std::to_string(record);
    if (choice < 65) {
      Reply reply = Send("D\\" + number + "\\Y\\1\\" + keys.name + "\\" + keys.code);
      if (reply.status != kit::kOk)
        return "delete " + number + ": status " + std::to_string(reply.status);
      // The number must leave the map now: a later insert may be given it again, and the emplace
      // above would take that for a duplicate.
      mine.erase(it);
    } else if (choice < 75) {
      std::string code = "C" + std::to_string(pick(0, 30));
      Reply reply = Send("R\\2\\" + number + "\\1\\" + keys.code + "\\" + code);
      if (reply.status != kit::kOk) return "replace: status " + std::to_string(reply.status);
      // keys refers into the map, so this also updates what later steps and the report use. The
      // new code may equal the old one, and that replace must succeed too.
      keys.code = code;
    } else if (choice < 90) {
      Reply reply = Send("G\\1\\1\\" + keys.name);
      if (reply != Reply{kit::kOk, record, keys.name}) return "search for " + keys.name + " failed";
    } else {
      // Step through the shared codes: every entry delivered is of key number 2, in order.
      Reply reply = Send("G\\2\\1\\" + keys.code);
      std::string previous = reply.key;
      for (int i = 0; i < 5 && reply.status == kit::kOk; ++i) {
        reply = Send("N\\1");
        // Equal keys are allowed, as many records share a code. Other stations may change the
        // index between two steps, so only the order is checked, not which records come.
        if (reply.status == kit::kOk && reply.key < previous) return "next went backwards";
        previous = reply.key;
      }
      if (reply.status != kit::kOk && reply.status != kit::kAfterLast)
        return "next: status " + std::to_string(reply.status);
    }
  }
  std::ofstream out(report_file);
  for (const auto& [record, keys] : mine)
    out << record << " " << keys.name << " " << keys.code << "\n";
  return out.good() ? "" : "cannot write the report";
}

TEST_F(KitTest, FourProcessesShareOneIndexInNetworkMode) {
  ASSERT_TRUE(data::indexkit::CreateIndex("C:SHARED.IDX", 20, 2, 'A').ok());
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int station = 1; station <= kStations; ++station) {
    // All four are started before any is waited for; reading one's answer in this loop would make
    // the stations run in turn.
    children.push_back(std::make_unique<testing_support::ChildProcess>(
        [station](const testing_support::ChildProcess::Channel& test) {
          std::string failure = RunStation(station, "report." + std::to_string(station));
          test.Say(failure);
          return failure.empty() ? 0 : 1;
        }));
  }
  for (size_t i = 0; i < children.size(); ++i) {
    std::string failure = children[i]->ReadToEnd();
    // A failed station does not end the test here, so the remaining children are still waited for.
    EXPECT_EQ(children[i]->Wait(), 0) << "station " << i + 1 << ": " << failure;
  }

  data::indexkit::CheckReport report;

  data::indexkit::CheckIndex("C:SHARED.IDX", &report);
  ASSERT_TRUE(report.ok()) << report.faults.front();
  std::set<std::tuple<int, std::string, uint32_t>> expected;
  for (int station = 1; station <= kStations; ++station) {
    std::istringstream lines(store_.Read("report." + std::to_string(station)));
    uint32_t record = 0;
    std::string name;
    std::string code;
    while (lines >> record >> name >> code) {
      // Each report line stands for two index entries: "12 S1-3 C7" gives (1, S1-3, 12) and (2,
      // C7, 12).
      EXPECT_TRUE(expected.insert({1, name, record}).second);
      expected.insert({2, code, record});
    }
  }
  std::vector<data::indexkit::DumpEntry> entries;
  platform::Status listing = data::indexkit::DumpIndex("C:SHARED.IDX", &entries);
  ASSERT_TRUE(listing.ok()) << listing.message();
  std::set<std::tuple<int, std::string, uint32_t>> stored;
  for (const auto& entry : entries) stored.insert({entry.key_number, entry.key, entry.record});
  // The set swallows repeated entries, so equal sizes show that the index lists none twice before
  // the contents are compared.
  EXPECT_EQ(stored.size(), entries.size());
  EXPECT_EQ(stored, expected);
  // Guards against a run that passes with little done; about 4000 records are expected from the
  // four stations.
  EXPECT_GT(report.records, 1000u);
}

}  // namespace
}  // namespace indexkit_test

// A temporary store holding a file shaped like the customer master (only the bytes
// the customer sort looks at are filled in), and the sort kit's answer to a text in
// a form tests can compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/sortkit/sort_kit.h"
#include "tests/support/temp_store.h"

namespace sortkit_test {

// The customer master's record length in a new store; the bytes past 248 are unused.
constexpr int kRecordLength = 256;

// The fields the customer sort selects and orders by, at their byte positions.
struct Customer {
  std::string status = "O";   // byte 1
  std::string code{};         // bytes 2-11, the telephone number
  std::string name{};         // bytes 12-56
  std::string zip{};          // bytes 119-127
  std::string type = "A ";    // bytes 134-135
  std::string cycle = " 1";   // bytes 138-139
  std::string finance = "N";  // byte 182
};

inline std::string CustomerRecord(const Customer& customer) {
  std::string record(kRecordLength, ' ');
  auto put = [&record](int position, int width, const std::string& text) {
    record.replace(static_cast<size_t>(position - 1), static_cast<size_t>(width),
                   (text + std::string(static_cast<size_t>(width), ' ')).substr(0, width));
  };
  put(1, 1, customer.status);
  put(2, 10, customer.code);
  put(12, 45, customer.name);
  put(119, 9, customer.zip);
  put(134, 2, customer.type);
  put(138, 2, customer.cycle);
  put(182, 1, customer.finance);
  return record;
}

// The head of the text the customer sort sends at station 3 for CUST.DAT.
inline const std::string kHead = R"(7\3\0\0\C:CUST.DAT\C:TSAC1.3\0\256\N\N\0\)";
// Its selection of every account customer.
inline const std::string kAccountCustomers = R"(N\R\1\1\A\E\O\R\134\2\A\E\A \0)";

struct Sorted {
  bool ok = false;
  uint16_t count = 0;
  std::vector<uint16_t> records;  // the output file, one record number each
  std::string message;
};

class SortTest : public ::testing::Test {
 protected:
  void WriteCustomers(const std::vector<Customer>& customers, const std::string& tail = "") {
    std::string file;
    for (const Customer& customer : customers) file += CustomerRecord(customer);
    store_.Write("CUST.DAT", file + tail);
  }

  Sorted Sort(const std::string& text, const std::string& output = "TSAC1.3") {
    Sorted sorted;
    sorted.count = 99;
    platform::Status status = data::sortkit::RunSort(text, &sorted.count);
    sorted.ok = status.ok();
    sorted.message = status.message();
    std::string bytes = store_.Read(output);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      sorted.records.push_back(data::sortkit::DecodeRecordNumber(bytes.substr(i, 2)));
    }
    return sorted;
  }

  testing_support::TempStore store_;
};

}  // namespace sortkit_test

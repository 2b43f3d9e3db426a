// A temporary store with the kit reset around each test, and the kit's answer to a
// command text in a form tests can compare. The kit's flushes are off (ZEB_SYNC=off)
// unless a test turns them on: no test here cuts the power, and a process that ends
// leaves the same files with or without them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

#include "data/indexkit/kit.h"
#include "data/indexkit/status_codes.h"
#include "tests/support/temp_store.h"

namespace indexkit_test {

namespace kit = data::indexkit;

struct Reply {
  int status = 0;
  int record = 0;   // the kit's 16-bit record output, unsigned
  std::string key;  // the delivered key, zero bytes removed
  bool operator==(const Reply&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << "{status " << reply.status << ", record " << reply.record << ", key \"" << reply.key
             << "\"}";
}

inline Reply Send(std::string_view command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  data::indexkit::RunCommand(command, status, record, key_offset);
  Reply reply{status, static_cast<uint16_t>(record), ""};
  const uint8_t* memory = data::indexkit::MemoryArea();
  for (int i = 0; i < 120 && key_offset + i < data::indexkit::kMemorySize; ++i) {
    if (memory[key_offset + i] != 0) reply.key.push_back(static_cast<char>(memory[key_offset + i]));
  }
  return reply;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEB_SYNC", "off", 1);
    data::indexkit::ResetKit();
  }
  void TearDown() override {
    data::indexkit::ResetKit();
    unsetenv("ZEB_SYNC");
  }

  // Creates an index and opens it in slot 1.
  void OpenNew(int key_length, int key_count = 1, char key_type = 'A',
               const std::string& path = "C:TEST.IDX");

  testing_support::TempStore store_;
};

}  // namespace indexkit_test

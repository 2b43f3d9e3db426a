// The index kit's status for one command text, for code that needs nothing else of
// the kit's answer (the fuzz seeds, the benchmarks). Header only: the fuzz build and
// the benchmarks take it without the test support library.
#pragma once

#include <cstdint>
#include <string_view>

#include "data/indexkit/kit.h"

namespace testing_support {

inline int KitStatus(std::string_view command) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  data::indexkit::RunCommand(command, status, record, offset);
  return status;
}

}  // namespace testing_support

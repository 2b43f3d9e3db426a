#include "data/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/temp_store.h"

namespace {

using Kind = platform::Status::Kind;

// A record family's coder that fails says so in its own kind; the record layer adds
// the file and the record and keeps that kind, whichever way the record went.
TEST(RecordFile, AFailureOfTheCoderKeepsItsKindAndNamesTheFileAndRecord) {
  testing_support::TempStore store;
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("ZbDept.Dat", 16).ok());
  ASSERT_TRUE(file.Write(3, std::string(16, 'x')).ok());
  const std::string named = "File ZbDept.Dat, record 3: ";
  for (Kind kind : {Kind::kDamaged, Kind::kNoSpace, Kind::kLost, Kind::kFailed}) {
    const platform::Status failure = platform::Status::OfKind(kind, "the coder says no");
    const std::array<platform::Status, 3> results = {
        data::ReadRecord(file, 3, [&](std::string_view) { return failure; }),
        data::WriteRecord(file, 3, [&](int, std::string*) { return failure; }),
        data::ReadRecordsOnce("ZbDept.Dat", 16, std::array{3},
                              [&](size_t, std::string_view) { return failure; }),
    };
    for (const platform::Status& result : results) {
      EXPECT_EQ(result.kind(), kind) << result.message();
      EXPECT_EQ(result.message(), named + "the coder says no");
    }
  }
  std::string bytes;
  ASSERT_TRUE(file.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string(16, 'x')) << "a refused write writes nothing";
}

}  // namespace

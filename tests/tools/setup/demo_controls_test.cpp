/*
 * Creates a demo store for several station counts and checks the settings files that come with it.
 * The paths of both files are looked up in the store's own file table, so the store must be made
 * before anything is read. The first file is checked once per store, the second station by
 * station.
 */
#include "tools/setup/demo_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/bcd_real.h"
#include "data/control_files.h"
#include "data/store_format.h"
#include "startup/file_table.h"
#include "tests/support/temp_store.h"
#include "tools/setup/store_setup.h"

namespace {

base::BcdReal Value(const std::string& line) {
  return base::BcdReal::Parse(line);
}

// The demo's settings files hold what the control settings editor would accept
// unchanged, and a block of their own for every station.
TEST(DemoControls, ArControlAndABlockForEveryStationWithinTheEditorsRanges) {
  // With one station no two blocks can be alike; 3 and 20 put the check for differing blocks to
  // work.
  for (int stations : {1, 3, 20}) {
    SCOPED_TRACE(stations);
    testing_support::TempStore store;
    tools::setup::StoreOptions options;
    options.demo = true;
    options.stations = stations;
    options.customers = 5;
    // Everything below reads what this call writes, so a failure ends the test, later station
    // counts included.
    ASSERT_TRUE(tools::setup::CreateStore(store.path(), options).ok());
    startup::FileTableContents table;
    startup::LoadFileTable(data::store::kFileTableFile, /*with_titles=*/false, table);
    std::string ar_path = startup::ResolveFile(table, startup::kArControlFile).data_path;
    std::string retail_path = startup::ResolveFile(table, startup::kRetailControlFile).data_path;

    data::SettingsFile ar;
    ASSERT_TRUE(data::SettingsFile::Read(ar_path, &ar).ok());
    EXPECT_EQ(ar.line_count(), data::kArControlLines);
    base::BcdReal width = Value(ar.Line(data::kStatementWidth));
    EXPECT_TRUE(width >= 1 && width <= 3);
    EXPECT_FALSE(ar.Line(data::kStatementMessage1).empty());
    EXPECT_FALSE(ar.Line(16).empty()) << "a line the editor does not show";

    data::SettingsFile file;
    ASSERT_TRUE(data::SettingsFile::Read(retail_path, &file).ok());
    EXPECT_EQ(file.line_count(), stations * data::kStationControlLines);
    data::RetailControls controls(file, stations);
    std::set<std::string> blocks;
    for (int s = 1; s <= stations; ++s) {
      std::string block;
      // The newline keeps line borders in the comparison: without it, lines "1", "23" and "12",
      // "3" would join to the same text.
      for (int k = 1; k <= data::kStationControlLines; ++k) block += controls.Line(s, k) + "\n";
      blocks.insert(block);
      for (int k = 1; k <= data::kStationIntegers; ++k) {
        if (k == 10) continue;  // not the editor's
        int value = data::IntegerValue(controls.Line(s, k));
        EXPECT_TRUE(value == data::kYes || value == data::kNo) << s << " " << k;
      }
      base::BcdReal ticket_width = Value(controls.Line(s, data::kTicketWidth));
      EXPECT_TRUE(ticket_width >= 1 && ticket_width <= 3) << s;
      EXPECT_LE(Value(controls.Line(s, data::kTicketMessageCode)), 30) << s;
      EXPECT_LE(Value(controls.Line(s, data::kSearchNameCharacters)), 10) << s;
      EXPECT_LE(Value(controls.Line(s, data::kSearchPhoneCharacters)), 10) << s;
      // Counts characters, not the value, so padding is part of what must match.
      EXPECT_EQ(controls.Line(s, data::kDueHours).size(), 3u) << "as the form holds it";
    }
    // The set drops duplicates, so two equal blocks among 3 stations would leave a size of 2.
    EXPECT_EQ(static_cast<int>(blocks.size()), stations) << "every station's block differs";
  }
}

}  // namespace

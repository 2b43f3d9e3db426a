#include "data/control_files.h"

#include <gtest/gtest.h>

#include <string>

#include "data/settings_file.h"
#include "tests/support/temp_store.h"

namespace {

using data::SettingsFile;

// n lines "<prefix>1" .. "<prefix>n", each with CR LF.
std::string NumberedLines(const std::string& prefix, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += prefix + std::to_string(k) + "\r\n";
  return text;
}

TEST(SettingsFile, OneValueAWholeLine) {
  testing_support::TempStore store;
  SettingsFile file;
  file.SetLine(1, data::IntegerLine(-1));
  file.SetLine(2, "Thank you, call again");
  EXPECT_EQ(file.Text(), "-1\r\nThank you, call again\r\n");
  ASSERT_TRUE(file.Write("C:ZbArct.Ctl").ok());
  EXPECT_EQ(store.Read("ZbArct.Ctl"), "\x2D\x31\x0D\x0AThank you, call again\x0D\x0A");

  // Commas, blanks at either end and empty lines are part of the values; a bare LF
  // ends a line too; a last line without its line end is still a line.
  store.Write("ZbArct.Ctl", "  a, b  \r\n\r\n\"q\"\nlast");
  SettingsFile read;
  ASSERT_TRUE(SettingsFile::Read("C:ZBARCT.CTL", &read).ok());
  ASSERT_EQ(read.line_count(), 4);
  EXPECT_EQ(read.Line(1), "  a, b  ");
  EXPECT_EQ(read.Line(2), "");
  EXPECT_EQ(read.Line(3), "\"q\"");
  EXPECT_EQ(read.Line(4), "last");
  EXPECT_EQ(read.Line(5), "");
  EXPECT_EQ(read.Line(0), "");
  EXPECT_EQ(read.Text(), "  a, b  \r\n\r\n\"q\"\r\nlast\r\n");

  read.SetLine(7, "seven");
  EXPECT_EQ(read.line_count(), 7);
  EXPECT_EQ(read.Line(6), "");

  SettingsFile missing;
  ASSERT_TRUE(SettingsFile::Read("C:NOSUCH.CTL", &missing).ok());
  EXPECT_EQ(missing.line_count(), 0);
  EXPECT_FALSE(store.Exists("NOSUCH.CTL"));
}

TEST(SettingsFile, IntegerLinesAndYesNo) {
  struct Case {
    const char* line;
    int value;
    const char* shown;
  };
  for (Case c : {Case{"0", 0, "Y"}, Case{"-1", -1, "N"}, Case{" -1 ", -1, "N"}, Case{"5", 5, "Y"},
                 Case{"", 0, "Y"}, Case{"abc", 0, "Y"}, Case{"+7", 7, "Y"}, Case{"12x", 12, "Y"},
                 Case{"99999", 32767, "Y"}, Case{"-99999", -32768, "Y"}}) {
    EXPECT_EQ(data::IntegerValue(c.line), c.value) << c.line;
    EXPECT_EQ(data::YesNoShown(data::IntegerValue(c.line)), c.shown) << c.line;
  }
  EXPECT_EQ(data::YesNoStored("Y"), 0);
  EXPECT_EQ(data::YesNoStored("N"), -1);
  EXPECT_EQ(data::YesNoStored(""), -1);
  EXPECT_EQ(data::YesNoStored("y"), -1);
  EXPECT_EQ(data::IntegerLine(-1), "-1");

  struct Held {
    const char* line;
    bool integer, number;
  };
  for (Held h : {Held{"-1", true, true}, Held{" 8", true, true}, Held{"+7 ", true, true},
                 Held{" 2.50", false, true}, Held{"-.5", false, true}, Held{"", false, false},
                 Held{"-", false, false}, Held{"12x", false, false}, Held{"1.2.3", false, false},
                 Held{"1 2", false, false}}) {
    EXPECT_EQ(data::HoldsInteger(h.line), h.integer) << h.line;
    EXPECT_EQ(data::HoldsNumber(h.line), h.number) << h.line;
  }
}

std::string Repeat(const std::string& text, int n) {
  std::string all;
  for (int k = 0; k < n; ++k) all += text;
  return all;
}

TEST(ArControlFile, MissingOrShortFilesReadCompleteEveryLineReadSurvives) {
  testing_support::TempStore store;
  SettingsFile settings;
  ASSERT_TRUE(data::LoadArControl("C:ZbArct.Ctl", &settings).ok());
  EXPECT_EQ(settings.Text(), Repeat("0\r\n", 5) + Repeat("\r\n", 20));
  EXPECT_FALSE(store.Exists("ZbArct.Ctl")) << "reading creates nothing";

  // A short file: the integer lines it lacks are 0, its texts empty; what it has
  // stays, an empty integer line and blanks included.
  store.Write("ZbArct.Ctl", "7\r\n\r\n 3 \r\n");
  ASSERT_TRUE(data::LoadArControl("C:ZbArct.Ctl", &settings).ok());
  ASSERT_TRUE(data::SaveArControl("C:ZbArct.Ctl", settings).ok());
  EXPECT_EQ(store.Read("ZbArct.Ctl"), "7\r\n\r\n 3 \r\n0\r\n0\r\n" + Repeat("\r\n", 20));

  // A file of more lines than the editor knows keeps them all.
  std::string longer = NumberedLines("", 5) + NumberedLines("text ", 22);
  store.Write("ZbArct.Ctl", longer);
  ASSERT_TRUE(data::LoadArControl("C:ZbArct.Ctl", &settings).ok());
  EXPECT_EQ(settings.line_count(), 27);
  settings.SetLine(data::kStatementWidth, "3");
  ASSERT_TRUE(data::SaveArControl("C:ZbArct.Ctl", settings).ok());
  std::string want = longer;
  want.replace(want.find("text 2\r\n"), 6, "3");
  EXPECT_EQ(store.Read("ZbArct.Ctl"), want);

  // A lone save of a short record still writes all 25 lines.
  SettingsFile fresh;
  fresh.SetLine(data::kPreprintedForms, "-1");
  ASSERT_TRUE(data::SaveArControl("C:ZbArct.Ctl", fresh).ok());
  EXPECT_EQ(store.Read("ZbArct.Ctl"), "\r\n-1\r\n0\r\n0\r\n0\r\n" + Repeat("\r\n", 20));
}

TEST(RetailControlFile, StationBlocksOfFiftyLines) {
  testing_support::TempStore store;
  // Two whole blocks: integers "i<station>.<k>", texts "t<station>.<k>".
  std::string two;
  for (int s = 1; s <= 2; ++s) {
    two += NumberedLines("i" + std::to_string(s) + ".", 25);
    two += NumberedLines("t" + std::to_string(s) + ".", 25);
  }
  store.Write("ZbRetl.Ctl", two);

  data::RetailControls controls;
  ASSERT_TRUE(data::LoadRetailControls("C:ZbRetl.Ctl", 2, &controls).ok());
  EXPECT_EQ(controls.stations(), 2);
  EXPECT_EQ(controls.Line(1, data::kPrinterAttached), "i1.12");
  EXPECT_EQ(controls.Line(2, data::kTicketWidth), "t2.7");
  EXPECT_EQ(controls.Line(2, data::kBoldCustomerName), "i2.25");
  EXPECT_EQ(controls.Line(3, 1), "") << "no such station";
  EXPECT_EQ(controls.Line(1, 51), "") << "no such line";
  controls.SetLine(2, data::kTicketWidth, "2");
  controls.SetLine(3, 1, "lost");
  ASSERT_TRUE(data::SaveRetailControls("C:ZbRetl.Ctl", controls).ok());
  std::string want = two;
  want.replace(want.find("t2.7\r\n"), 4, "2");
  EXPECT_EQ(store.Read("ZbRetl.Ctl"), want);

  // More blocks than stations: the blocks past the last station survive a save.
  ASSERT_TRUE(data::LoadRetailControls("C:ZbRetl.Ctl", 1, &controls).ok());
  controls.SetLine(1, data::kPrinterAttached, "-1");
  ASSERT_TRUE(data::SaveRetailControls("C:ZbRetl.Ctl", controls).ok());
  want.replace(want.find("i1.12\r\n"), 5, "-1");
  EXPECT_EQ(store.Read("ZbRetl.Ctl"), want);

  // Fewer blocks than stations (a station was added): the new station's block is
  // 25 zeros and 25 empty texts, written with the next save.
  ASSERT_TRUE(data::LoadRetailControls("C:ZbRetl.Ctl", 3, &controls).ok());
  EXPECT_EQ(controls.Line(3, data::kPrinterAttached), "0");
  EXPECT_EQ(controls.Line(3, data::kTicketWidth), "");
  ASSERT_TRUE(data::SaveRetailControls("C:ZbRetl.Ctl", controls).ok());
  EXPECT_EQ(store.Read("ZbRetl.Ctl"), want + Repeat("0\r\n", 25) + Repeat("\r\n", 25));

  // A file that stops inside a block: the block is completed line by line, and the
  // lines it lacked are missing, unlike those of a block the file has nothing of.
  store.Write("ZbRetl.Ctl", NumberedLines("", 80));
  ASSERT_TRUE(data::LoadRetailControls("C:ZbRetl.Ctl", 3, &controls).ok());
  EXPECT_EQ(controls.file().Text(),
            NumberedLines("", 80) + Repeat("\r\n", 20) + Repeat("0\r\n", 25) + Repeat("\r\n", 25));
  EXPECT_FALSE(controls.Missing(2, 30));
  EXPECT_TRUE(controls.Missing(2, 31));
  EXPECT_TRUE(controls.Missing(2, 50));
  EXPECT_FALSE(controls.Missing(3, 1)) << "a station added";
  ASSERT_TRUE(data::SaveRetailControls("C:ZbRetl.Ctl", controls).ok());
  EXPECT_FALSE(controls.Missing(2, 31)) << "written whole";

  // Nothing is missing from a file that was not there.
  store.Write("ZbArct.Ctl", "1\r\n");
  SettingsFile settings;
  ASSERT_TRUE(data::LoadArControl("C:ZbArct.Ctl", &settings).ok());
  EXPECT_FALSE(settings.Missing(1));
  EXPECT_TRUE(settings.Missing(2));
  ASSERT_TRUE(data::LoadArControl("C:NoSuch.Ctl", &settings).ok());
  EXPECT_FALSE(settings.Missing(2));
}

TEST(RetailControlFile, CopyStationCopiesAllFiftyLines) {
  data::RetailControls controls(SettingsFile(), 3);
  for (int k = 1; k <= data::kStationControlLines; ++k) {
    controls.SetLine(2, k, "two " + std::to_string(k));
    controls.SetLine(3, k, "three " + std::to_string(k));
  }
  controls.CopyStation(2, 3);
  for (int k = 1; k <= data::kStationControlLines; ++k) {
    EXPECT_EQ(controls.Line(3, k), "two " + std::to_string(k));
    EXPECT_EQ(controls.Line(2, k), "two " + std::to_string(k));
  }
  EXPECT_EQ(controls.Line(1, 1), "0") << "station 1 untouched";
  controls.CopyStation(2, 4);  // no station 4: nothing happens
  EXPECT_EQ(controls.file().line_count(), 150);
}

}  // namespace

// Retail station controls on the demo store: the station list and its pages, the
// station's menu, the checks of the setting screens, Copy Station and the values the
// screens do not show. The lock for the whole run and a write that fails are in
// settings_file_locks_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/controls/controls_fixture.h"
#include "tests/support/screen_text.h"

namespace controls_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

// Line k of station s's block in the file.
int StationLine(int station, int k) {
  return (station - 1) * 50 + k;
}
// The setting screens' rows start on screen row 11 (13 for Pick-Ups), values at
// column 75; the station's menu has its options on rows 7 to 12 from column 21.
constexpr int kValueCol = 75;
int FormRow(int row) {
  return 10 + row;
}
constexpr int kBrightCell = 0x0F;   // the current row of the list and the forms
constexpr int kReverseCell = 0x70;  // the current option of the menu
const char kEditHint[] = "Edit Any Settings, then press <Esc>";

class RetailTest : public ControlsTest {
 protected:
  // The 50 lines of a station's block in the file, one after the other.
  std::string Block(int station) {
    std::string lines;
    for (int k = 1; k <= 50; ++k)
      lines += FileLine(kRetailControlFile, StationLine(station, k)) + "|";
    return lines;
  }
};

TEST_F(RetailTest, TwelveStationsListTenAPageTheEleventhIsK) {
  SetStations(12);
  ASSERT_TRUE(RunControls(2, 3, "").waiting);
  EXPECT_EQ(ScreenAt(1, 2, 19), "Retail Control File");
  EXPECT_EQ(ScreenAt(4, 2, 16), "Network Stations");
  EXPECT_EQ(ScreenAt(6, 2, 15), "A   Station #1 ");
  EXPECT_EQ(ScreenAt(15, 2, 15), "J   Station #10");
  EXPECT_FALSE(OnScreen("Station #11"));
  EXPECT_EQ(ScreenRow(22).substr(ScreenRow(22).find('<')), "<PgUp>    <PgDn>     <Esc>");
  EXPECT_TRUE(StatusIs("Select Station"));

  ASSERT_TRUE(RunControls(2, 3, kPgDn).waiting);
  EXPECT_EQ(ScreenAt(14, 2, 15), "K   Station #11");
  EXPECT_EQ(ScreenAt(15, 2, 15), "L   Station #12");

  // The letter picks the station from any page; its menu comes up.
  ASSERT_TRUE(RunControls(2, 3, "K").waiting);
  EXPECT_EQ(ScreenAt(7, 21, 18), "1  Enable Device  ");
  EXPECT_EQ(ScreenAt(12, 21, 18), "6  Copy Station   ");
  EXPECT_TRUE(StatusIs("Select Option"));
  // Station 11's printer, off: line 12 of its block.
  ASSERT_TRUE(RunControls(2, 3, "K1N" + kEsc).waiting);
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(11, 12)), "-1");
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(10, 12)), "0");
}

TEST_F(RetailTest, FewStationsListThemAllOneStationHasNoListAndNoCopy) {
  SetStations(3);
  ASSERT_TRUE(RunControls(2, 3, "").waiting);
  EXPECT_EQ(ScreenAt(8, 2, 15), "C   Station #3 ");
  EXPECT_EQ(ScreenAt(9, 1, 1), "\xC0") << "the frame ends under the third";
  EXPECT_EQ(ScreenRow(22).substr(ScreenRow(22).find('<')), "<Esc>");
  EXPECT_TRUE(RunControls(2, 3, kEsc).Started("E$ZEB"));

  SetStations(1);
  ASSERT_TRUE(RunControls(2, 3, "").waiting);
  EXPECT_FALSE(OnScreen("Network Stations"));
  EXPECT_EQ(ScreenAt(11, 21, 18), "5  Ticket Format  ");
  EXPECT_FALSE(OnScreen("Copy Station"));
  // Typing 6 reaches no hidden sixth option.
  ASSERT_TRUE(RunControls(2, 3, "6").waiting);
  EXPECT_TRUE(StatusIs("Select Option"));
  EXPECT_FALSE(OnScreen("Copy Controls"));
  EXPECT_FALSE(OnScreen("Copy Station"));
  EXPECT_TRUE(RunControls(2, 3, "6" + kEsc).Started("E$ZEB"));
}

TEST_F(RetailTest, BackOnTheListTheStationIsHighlightedItsMenuStartsOnOne) {
  SetStations(3);
  ASSERT_TRUE(RunControls(2, 3, "B3").waiting);
  EXPECT_EQ(ScreenAt(9, 48, 16), "DROP-IN CONTROLS");
  EXPECT_TRUE(StatusIs(kEditHint));
  ASSERT_TRUE(RunControls(2, 3, "B3" + kEsc).waiting);
  EXPECT_EQ(AttrAt(9, 21), kReverseCell) << "the menu comes back on Drop-Ins";
  ASSERT_TRUE(RunControls(2, 3, "B3" + kEsc + kEsc).waiting);
  EXPECT_TRUE(StatusIs("Select Station"));
  EXPECT_EQ(AttrAt(7, 2), kBrightCell);
  EXPECT_NE(AttrAt(6, 2), kBrightCell);
  ASSERT_TRUE(RunControls(2, 3, "B3" + kEsc + kEsc + "\r").waiting);
  EXPECT_EQ(AttrAt(7, 21), kReverseCell) << "option 1";
  EXPECT_NE(AttrAt(9, 21), kReverseCell);
}

TEST_F(RetailTest, MenuControlSearchLengthsAndTextYesNo) {
  SetStations(1);
  SetFileLine(kRetailControlFile, StationLine(1, 25 + 10), "");   // cash drawer password
  SetFileLine(kRetailControlFile, StationLine(1, 25 + 11), "7");  // void password
  ASSERT_TRUE(RunControls(2, 3, "2").waiting);
  EXPECT_EQ(ScreenAt(FormRow(3), kValueCol, 1), "Y") << "an empty text is 0: yes";
  EXPECT_EQ(ScreenAt(FormRow(4), kValueCol, 1), "Y");

  std::string to_names = Times(6, kDown);
  struct Case {
    const char* typed;  // into Search Name Characters
    const char* stored;
  };
  for (Case c : {Case{"11", ""}, Case{"10", "10"}, Case{"0\r", " 0"}}) {
    SCOPED_TRACE(c.typed);
    std::string before = store_.Read(kRetailControlFile);
    ProgramRun run = RunControls(2, 3, "2" + to_names + c.typed + kEsc);
    ASSERT_TRUE(run.waiting);
    if (*c.stored == '\0') {
      EXPECT_EQ(ScreenAt(22, 32, 17), "* Invalid Range *");
      EXPECT_EQ(store_.Read(kRetailControlFile), before);
      ASSERT_TRUE(RunControls(2, 3, "2" + to_names + c.typed + kEsc + kEsc).waiting);
      EXPECT_EQ(AttrAt(FormRow(7), kValueCol), kBrightCell) << "back on its row";
      EXPECT_TRUE(StatusIs(kEditHint));
      continue;
    }
    EXPECT_TRUE(StatusIs("Select Option"));
    EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 3)), c.stored);
    EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 10)), "0");
    EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 11)), "0");
  }
  // The phone characters are held to 0-10 the same way, on their own row.
  ASSERT_TRUE(RunControls(2, 3, "2" + Times(7, kDown) + "12" + kEsc + kEsc).waiting);
  EXPECT_EQ(AttrAt(FormRow(8), kValueCol), kBrightCell);
}

TEST_F(RetailTest, TicketWidthOneToThreeMessageCodeUpToThirty) {
  SetStations(1);
  // Width 0 is refused on row 2; then a message code of 31 on row 4; 0 is taken.
  std::string keys = "5" + kDown + "0" + kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_EQ(ScreenAt(22, 32, 17), "* Invalid Range *");
  keys += kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_EQ(AttrAt(FormRow(2), kValueCol), kBrightCell);
  keys += "3" + kDown + "31" + kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_EQ(ScreenAt(22, 32, 17), "* Invalid Range *");
  keys += kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_EQ(AttrAt(FormRow(4), kValueCol), kBrightCell);
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 7)), "1") << "nothing written yet";
  keys += "0\r" + kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_TRUE(StatusIs("Select Option"));
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 7)), "3");
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(1, 25 + 8)), " 0");
}

TEST_F(RetailTest, CopyStationAsksAgainForItselfAndAfterNoThenCopiesAllFifty) {
  SetStations(4);
  std::string before = store_.Read(kRetailControlFile);
  std::string blocks[5] = {"", Block(1), Block(2), Block(3), Block(4)};
  ASSERT_TRUE(RunControls(2, 3, "B6").waiting);
  EXPECT_EQ(ScreenAt(15, 25, 40), " Copy Controls to which Station # (1 - 4");
  EXPECT_EQ(ScreenRow(22).substr(ScreenRow(22).find('<')), "<Esc>=Cancel");

  // Itself, and stations outside 1 to 4, are asked again without a word.
  for (const char* target : {"2", "5", "0"}) {
    ASSERT_TRUE(RunControls(2, 3, std::string("B6") + target).waiting) << target;
    EXPECT_FALSE(OnScreen("CONFIRM")) << target;
    EXPECT_TRUE(OnScreen("Copy Controls to which Station #")) << target;
  }
  ASSERT_TRUE(RunControls(2, 3, "B63").waiting);
  EXPECT_EQ(ScreenAt(18, 25, 38), " CONFIRM - Copy FROM  2  TO  3 (Y,N)? ");
  ASSERT_TRUE(RunControls(2, 3, "B63N").waiting);
  EXPECT_FALSE(OnScreen("CONFIRM"));
  EXPECT_TRUE(OnScreen("Copy Controls to which Station #"));
  EXPECT_EQ(store_.Read(kRetailControlFile), before);

  // Confirmed: station 3 takes all of station 2's values, and the file is written
  // before the menu comes back.
  ASSERT_TRUE(RunControls(2, 3, "B63N3Y").waiting);
  EXPECT_TRUE(StatusIs("Select Option"));
  EXPECT_EQ(Block(1), blocks[1]);
  EXPECT_EQ(Block(2), blocks[2]);
  EXPECT_EQ(Block(3), blocks[2]);
  EXPECT_EQ(Block(4), blocks[4]);

  // Esc leaves Copy Station; nothing is copied.
  before = store_.Read(kRetailControlFile);
  EXPECT_TRUE(RunControls(2, 3, "B6" + kEsc + kEsc + kEsc).Started("E$ZEB"));
  EXPECT_EQ(store_.Read(kRetailControlFile), before);
}

TEST_F(RetailTest, ValuesTheScreensDoNotShowSurviveEveryScreen) {
  // Station 2's integer 10, texts 1 and 13 to 25 with values of every kind; the
  // file has a block more than the stations too.
  SetStations(3);
  SetFileLine(kRetailControlFile, StationLine(2, 10), " 12 ");
  SetFileLine(kRetailControlFile, StationLine(2, 26), "");
  SetFileLine(kRetailControlFile, StationLine(2, 38), "a, \"b\"");
  SetFileLine(kRetailControlFile, StationLine(2, 44), "   ");
  SetFileLine(kRetailControlFile, StationLine(2, 50), "last of the block");
  SetFileLine(kRetailControlFile, StationLine(4, 1), "station 4");
  std::string before = store_.Read(kRetailControlFile);
  // One change on each screen, then Copy Station left with Esc.
  std::string keys = std::string("B") + "1N" + kEsc + "2N" + kEsc + "3" + Times(2, kDown) + "N" +
                     kEsc + "4N" + kEsc + "5" + Times(4, kDown) + "N" + kEsc + "6" + kEsc;
  ASSERT_TRUE(RunControls(2, 3, keys).waiting);
  EXPECT_TRUE(StatusIs("Select Option"));
  std::string want = before;
  auto set = [&](int k, const std::string& value) {
    size_t start = 0;
    for (int n = 1; n < StationLine(2, k); ++n) start = want.find("\r\n", start) + 2;
    want.replace(start, want.find("\r\n", start) - start, value);
  };
  set(12, "-1");  // printer
  set(15, "-1");  // auto repeat
  set(1, "-1");   // colour/pattern
  set(9, "-1");   // A/R charging
  set(8, "-1");   // print the message
  EXPECT_EQ(store_.Read(kRetailControlFile), want);
}

TEST_F(RetailTest, AStationAddedGetsABlockOfDefaults) {
  SetStations(3);
  std::string two = store_.Read(kRetailControlFile);
  size_t end = 0;
  for (int n = 0; n < 100; ++n) end = two.find("\r\n", end) + 2;
  two.resize(end);
  store_.Write(kRetailControlFile, two);
  ASSERT_TRUE(RunControls(2, 3, "C1").waiting);
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(ScreenAt(FormRow(row), kValueCol, 1), "Y") << row;
  ASSERT_TRUE(RunControls(2, 3, "C1" + kEsc).waiting);
  std::string block;
  for (int k = 1; k <= 25; ++k) block += "0\r\n";
  for (int k = 26; k <= 50; ++k) block += "\r\n";
  EXPECT_EQ(store_.Read(kRetailControlFile), two + block);
}

TEST_F(RetailTest, ScreenLinesThatCannotBeReadAreNamedBeforeTheScreenOpens) {
  SetStations(3);
  SetFileLine(kRetailControlFile, StationLine(2, 12), "yes");  // printer: no integer
  // The file ends inside station 2's block, after its text 5 (line 80).
  std::string text = store_.Read(kRetailControlFile);
  size_t at = 0;
  for (int line = 0; line < StationLine(2, 30); ++line) at = text.find("\r\n", at) + 2;
  text.resize(at);
  store_.Write(kRetailControlFile, text);

  // Enable Device: the printer line. Ticket Format: texts 6 to 8, which the file lacks.
  ASSERT_TRUE(RunControls(2, 3, "B1").waiting);
  EXPECT_NE(ScreenAt(22, 1, 80).find(" * Cannot Read Line 62 of ZbRetl.Ctl * "), std::string::npos);
  ASSERT_TRUE(RunControls(2, 3, "B1" + kEsc).waiting);
  EXPECT_EQ(ScreenAt(FormRow(1), kValueCol, 1), " ");
  ASSERT_TRUE(RunControls(2, 3, "B5").waiting);
  EXPECT_NE(ScreenAt(22, 1, 80).find(" * Cannot Read Lines 81-83 of ZbRetl.Ctl * "),
            std::string::npos);
  ASSERT_TRUE(RunControls(2, 3, "B5" + kEsc).waiting);
  EXPECT_TRUE(StatusIs(kEditHint));
  // A station the file has no line of is new: its screens open at once.
  ASSERT_TRUE(RunControls(2, 3, "C5").waiting);
  EXPECT_TRUE(StatusIs(kEditHint));

  // Saved, the printer line goes back as it was read and the file is whole: the next
  // screen names nothing more.
  ASSERT_TRUE(RunControls(2, 3, "B1" + kEsc + kEsc + "5").waiting);
  EXPECT_TRUE(StatusIs(kEditHint));
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(2, 12)), "yes");
  EXPECT_EQ(FileLine(kRetailControlFile, StationLine(3, 50)), "") << "every block written";
  // Station 2: texts 6-25 empty; station 3: 25 integers 0 and 25 empty texts.
  EXPECT_EQ(store_.Read(kRetailControlFile).size(), text.size() + 20 * 2 + 25 * 3 + 25 * 2);
}

}  // namespace
}  // namespace controls_testing

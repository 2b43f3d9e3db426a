/*
 * Checks where the message lines put their text, which attribute it gets, which cells around it
 * are cleared and what a wait for Esc leaves behind. The fixture fills rows 20 to 25 with x, so
 * that a cleared cell can be told from one left alone. The toolkit writes into a video buffer,
 * which most checks read directly; a terminal has the text only after the buffer is presented to
 * its backend, and ShownScreen records that moment.
 */
#include "toolkit/messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/terminal/backend.h"
#include "platform/video/video.h"
#include "services/dates.h"
#include "services/station_settings.h"
#include "tests/support/screen_text.h"
#include "tests/toolkit/toolkit_fixture.h"

namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

class MessagesTest : public testing_support::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The title tests rely on this heading, since ShowTitle compares its centre text with it. The
    // leading blank of the station number becomes the blank after "Stn:" in the stamp.
    toolkit::SetStationLines({.station_number = " 5", .store_heading = "Main Street Cleaners"});
    for (int row = 20; row <= 25; ++row) toolkit::PrintAt(row, 1, std::string(80, 'x'));
  }
};

TEST_F(MessagesTest, NoticeBandIsCentredInReverse) {
  toolkit::ShowNotice("Select Option");
  // The 13 characters start at 40 - 13 / 2 = 34, with the half rounded down.
  EXPECT_EQ(ScreenAt(22, 34, 13), "Select Option");
  EXPECT_EQ(ScreenAt(22, 33, 1), " ");
  EXPECT_EQ(AttrAt(22, 1), 0x70);
  EXPECT_EQ(AttrAt(22, 80), 0x70);
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), "") << row;
  EXPECT_EQ(ScreenRow(21), std::string(80, 'x'));
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x0F);
}

TEST_F(MessagesTest, StatusLineCarriesTheStationStamp) {
  toolkit::ShowStatus("");
  std::string stamp = "Stn: 5  " + services::ClockText();
  EXPECT_EQ(services::ClockText().size(), 8u);
  EXPECT_EQ(ScreenAt(25, 64, 16), stamp);
  EXPECT_EQ(ScreenAt(25, 1, 63), std::string(63, ' '));
  EXPECT_EQ(AttrAt(25, 64), 0x02);
  EXPECT_EQ(ScreenAt(24, 71, 10), std::string(10, ' ')) << "the stamp clears row 24 above it";
  EXPECT_EQ(ScreenAt(24, 1, 70), std::string(70, 'x'));

  toolkit::ShowStatus("Select Option");
  EXPECT_EQ(ScreenAt(25, 1, 13), "Select Option");
  EXPECT_EQ(AttrAt(25, 1), 0x0F);
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x0F);
}

TEST_F(MessagesTest, TitleBarCentreIsReverseOnlyForTheStoreHeading) {
  toolkit::ShowTitle("A/R Control", "Main Street Cleaners", "12/31/99");
  EXPECT_EQ(ScreenAt(1, 2, 11), "A/R Control");
  EXPECT_EQ(ScreenAt(1, 72, 8), "12/31/99");
  // Twenty letters with a blank on each side take 22 columns from 40 - 20 / 2 = 30, so the first
  // letter is in column 31.
  EXPECT_EQ(ScreenAt(1, 30, 22), " Main Street Cleaners ");
  EXPECT_EQ(AttrAt(1, 31), 0x70);
  EXPECT_EQ(AttrAt(1, 80), 0x70);

  toolkit::ShowTitle("Department Sales", "CASH SALES", "12/31/99");
  EXPECT_EQ(ScreenAt(1, 35, 12), " CASH SALES ");
  EXPECT_EQ(AttrAt(1, 36), 0x0F);
  EXPECT_EQ(AttrAt(1, 34), 0x70);
}

TEST_F(MessagesTest, ALongTitleCentreIsCutToTheRoomBetweenLeftAndRight) {
  const std::string heading(70, 'H');
  toolkit::SetStationLines({.station_number = " 5", .store_heading = heading});
  toolkit::ShowTitle("Account Summary", heading, "03/14/26");
  EXPECT_EQ(ScreenAt(1, 1, 17), " Account Summary ");
  // The left text ends in column 16 and the date begins in 72. The centre is cut so that it stays
  // in the middle: 47 letters and their two blanks fill 17 to 65, and 66 to 71 stay blank.
  EXPECT_EQ(ScreenAt(1, 17, 49), " " + std::string(47, 'H') + " ");
  EXPECT_EQ(ScreenAt(1, 66, 15), "      03/14/26 ");
  EXPECT_EQ(AttrAt(1, 18), 0x70) << "still the store heading";

  toolkit::ShowTitle("", std::string(90, 'C'), "");
  EXPECT_EQ(ScreenAt(1, 1, 80), " " + std::string(78, 'C') + " ");
}

TEST_F(MessagesTest, HintBand) {
  toolkit::ShowHint("F1=Help");
  EXPECT_EQ(ScreenAt(23, 1, 8), "F1=Help ");
  EXPECT_EQ(AttrAt(23, 1), 0x01);
  EXPECT_EQ(AttrAt(23, 80), 0x01);
  EXPECT_EQ(toolkit::CurrentAttribute(), 0x0F);
}

TEST_F(MessagesTest, MessageWaitEscIgnoresOtherKeys) {
  const std::string text = " * A/R Control File Locked * ";
  // The length is given because the keys hold a NUL, the first byte of Up. None of them is Esc, so
  // the wait runs out of keys with the prompt still on the screen.
  Type(std::string("a\r\0H", 4));
  EXPECT_THROW(toolkit::MessageWaitEsc(text), platform::KeysExhausted);
  int length = static_cast<int>(text.size());
  // The 29 characters follow one blank and end in column 30; the prompt starts at 31 and the
  // cursor waits at 48.
  EXPECT_EQ(ScreenAt(25, 1, length + 1), " " + text);
  EXPECT_EQ(AttrAt(25, 1), 0x70);
  EXPECT_EQ(ScreenAt(25, length + 2, 14), "...Press <Esc>");
  EXPECT_EQ(AttrAt(25, length + 2), 0x0F);
  EXPECT_EQ(platform::Video().cursor_col, length + 19) << "the cursor waits at length + 19";

  Type("x\x1b");
  EXPECT_EQ(toolkit::MessageWaitEsc(text), "ESC");
  EXPECT_EQ(ScreenRow(25), "");
}

TEST_F(MessagesTest, WaitEscWaitsForEsc) {
  Type("q");
  EXPECT_THROW(toolkit::WaitEsc(), platform::KeysExhausted);
  EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
  EXPECT_EQ(AttrAt(25, 1), 0x0F);
  EXPECT_EQ(AttrAt(25, 7), 0x70);
  EXPECT_EQ(platform::Video().cursor_col, 16);

  Type("\x1b");
  toolkit::WaitEsc();
  EXPECT_EQ(ScreenRow(25), "");
}

// Messages longer than their line (a system's reason, a path) are broken at blanks
// into the rows the message lines have, and never run into the prompt on row 25.
TEST_F(MessagesTest, LongMessagesAreBrokenIntoTheirRowsAtBlanks) {
  const std::string path = "C:/srv/stores/main-street/counter-data/settings/ZbArct.Ctl";
  const std::string notice = " * Cannot Write " + path + " - Not Saved: Read-only file system * ";
  toolkit::ShowNotice(notice);
  // Up to "Not" the text has 79 characters, so "Saved:" has to begin row 23. The blanks that
  // centre the row are skipped before comparing.
  EXPECT_EQ(ScreenRow(23).substr(ScreenRow(23).find_first_not_of(' ')),
            "Saved: Read-only file system *");
  EXPECT_EQ(testing_support::ScreenLines(22, 25, 1), notice.substr(1, notice.size() - 2));
  EXPECT_EQ(AttrAt(23, 1), 0x70) << "the second row is part of the band";
  EXPECT_EQ(ScreenRow(24), "");

  const std::string reason =
      "lp: Error - The printer or class does not exist. The request id is "
      "not known to the scheduler, and the queue counter1 is disabled";
  toolkit::ShowHint(reason);
  EXPECT_EQ(testing_support::ScreenLines(23, 24, 1), reason);
  EXPECT_EQ(AttrAt(24, 80), 0x01);
  EXPECT_EQ(ScreenRow(25), "");

  // A MessageWaitEsc text begins above row 25, which keeps its prompt, and the
  // rows it borrowed are given back.
  for (int row = 22; row <= 25; ++row) toolkit::PrintAt(row, 1, std::string(80, 'x'));
  const std::string damaged =
      "Transaction record 1234 of C:ZbTran.Dat is damaged: its amount is not a number";
  // The first wait ends with Esc to check what is given back; the second gets only q and stays
  // open, so the text can be seen in place.
  Type("\x1b");
  EXPECT_EQ(toolkit::MessageWaitEsc(damaged), "ESC");
  EXPECT_EQ(ScreenRow(24), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(25), "");
  Type("q");
  EXPECT_THROW(toolkit::MessageWaitEsc(damaged), platform::KeysExhausted);
  EXPECT_EQ(ScreenRow(23), std::string(80, 'x'));
  // The 78 characters would fit one row, but not with the prompt and the cursor at length + 19.
  // Row 24 stops after 55: with "amount" it would have 62, and 62 + 19 is past column 80.
  EXPECT_EQ(ScreenRow(24), " Transaction record 1234 of C:ZbTran.Dat is damaged: its");
  EXPECT_EQ(AttrAt(24, 1), 0x70);
  EXPECT_EQ(ScreenRow(25), " amount is not a number...Press <Esc>   _");
  EXPECT_EQ(platform::Video().cursor_col, 22 + 19);
}

// The screen a terminal shows, taken at each time the buffer is brought to it.
class ShownScreen : public platform::ScreenBackend {
 public:
  // Points to the caller's buffer without owning it, so that buffer must outlive this backend.
  explicit ShownScreen(platform::VideoBuffer* shown) : shown_(shown) {}
  // Copies the whole buffer, so later writes to the video are not seen here until the next
  // Present.
  void Present(const platform::VideoBuffer& video) override { *shown_ = video; }
  int ReadKey() override { throw platform::KeysExhausted(); }
  bool KeyWaiting() override { return false; }
  void Bell() override {}

 private:
  platform::VideoBuffer* shown_;
};

// Work that follows a notice or a status line (a sort, a report) does not wait for
// a key, so the terminal must have the line as soon as it is set.
TEST_F(MessagesTest, NoticeAndStatusLineAreOnTheTerminalWhenSet) {
  platform::VideoBuffer shown;
  platform::InstallBackend(std::make_unique<ShownScreen>(&shown));
  // Reads the presented copy; platform::Video() would have the text even if it had not reached the
  // terminal.
  auto shown_at = [&shown](int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c)
      text.push_back(static_cast<char>(shown.CharAt(row, c)));
    return text;
  };
  toolkit::ShowNotice(" Sorting Customers... ");
  EXPECT_EQ(shown_at(22, 29, 22), " Sorting Customers... ");
  toolkit::ShowStatus("Printing");
  EXPECT_EQ(shown_at(25, 1, 8), "Printing");

  toolkit::PrintAt(10, 1, "a form line");
  EXPECT_EQ(shown_at(10, 1, 11), std::string(11, ' ')) << "shown with the next update, not before";
  platform::UpdateScreen();
  EXPECT_EQ(shown_at(10, 1, 11), "a form line");
  // Replaces the backend before shown goes out of scope, since ShownScreen still points to it.
  platform::InstallHeadless();
}

}  // namespace

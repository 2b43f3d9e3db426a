// The message lines every program of the suite shares: the title bar on row 1,
// the notice band on row 22, the hint band on row 23 and the status line on row 25
// with the station and time stamp at column 64, and the two row-25 prompts that
// wait for a key of key table 1 (Esc in every key file).
//
// ShowNotice and ShowStatus put their text on the terminal at once (the notice
// often says what the station is about to do, and the work may take a while);
// the other lines are shown with the next wait for a key or platform::UpdateScreen.
//
// ShowNotice, ShowHint, ShowTitle and ShowStatus leave the current colour bright;
// ShowStationStamp leaves it normal.
//
// A message longer than its line (a system's reason, a path) is broken at blanks
// into the rows below it that the message lines have for it (platform::WrapText),
// never into the prompt on row 25: a notice takes rows 22 to 24, a hint rows 23
// and 24, a MessageWaitEsc text begins up to two rows above row 25. What still
// does not fit ends in "...". A title or status text runs on as PrintAt writes it.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// What the message lines show of the station: its number (two characters, as
// station settings item 7 holds it) in the stamp, and the store heading, which a
// title bar shows in reverse. Start-up sets them from the station settings; before
// then both are empty.
struct StationLines {
  std::string station_number;
  std::string store_heading;
};
void SetStationLines(const StationLines& lines);

// Clears row 25, shows the station stamp, then the text in bright from column 1.
void ShowStatus(std::string_view text);
// Clears rows 22 to 25 and shows the text centred in a reverse band on row 22 (and
// the rows below for a long text).
void ShowNotice(std::string_view text);
// The text from column 1 in the hint band on row 23 (and 24 for a long text).
void ShowHint(std::string_view text);
// Title bar in reverse on row 1: left at column 2, right at column 72, centre in the
// middle; the centre is reverse when it is the store heading, bright otherwise, and
// cut where it would reach the left or the right text.
void ShowTitle(std::string_view left, std::string_view centre, std::string_view right);
// "Stn:" + station number + two blanks + the time of day now, at row 25, column 64.
void ShowStationStamp();
// " text " in reverse then "...Press <Esc>" on row 25; waits for a key of table 1
// and returns its name; row 25 is cleared afterwards (and the rows above a long
// text had borrowed are as they were).
std::string MessageWaitEsc(std::string_view text);
// "Press" and " <Esc> " on row 25; waits for a key of table 1; row 25 is cleared
// afterwards.
void WaitEsc();
// A failure the user must see before going on: ShowNotice, then WaitEsc.
void NoticeWaitEsc(std::string_view text);

}  // namespace toolkit

// Date and time texts shared by every program. Dates travel as six-digit texts
// MMDDYY and are shown as MM/DD/YY; the status line's clock is the time of day in
// 12-hour form. Two-digit years 83..99 are 1983..1999 and 00..82 are 2000..2082,
// in the day of the week and in the adding of days alike (2000 is a leap year).
//
// Nothing is checked: an impossible date such as 02/30/87 is worked on as it
// stands, and no routine here fails. Texts too short for a field read that field
// as far as it goes, as BASIC's MID$ does.
#pragma once

#include <string>
#include <string_view>

namespace services {

// The stamp MMDDYYHHMM of date as the operating system gives it (MM-DD-YYYY) and
// time as HH:MM:SS (24-hour): month, day, the last two characters of date, hour,
// minutes.
std::string MakeStamp(std::string_view date, std::string_view time);

// An empty date, or one whose first six characters are blanks, becomes "000000" in
// the caller's variable; returns MM/DD/YY: characters 1-2 "/" 3-4 "/" 5-6.
std::string FormatDate(std::string& date);

// The 8-character time (" 9:05 AM", "12:30 PM") of the hour (characters 7-8) and
// minutes (9-10) of a stamp, hours above 12 less 12; a stamp of 8 characters or
// fewer shows the minutes as 00.
std::string FormatTime(std::string_view stamp);

// The time of day now, as FormatTime gives it: the clock of the station stamp.
std::string ClockText();

// key = YYMMDD of an operating-system date (MM-DD-YYYY).
void DateKey(std::string_view date, std::string& key);

// weekday = 1 (Monday) .. 7 (Sunday) of an MMDDYY date; 0 when its month is not
// 1..12, which no day count can place.
void DayOfWeek(std::string_view date, int& weekday);

// Moves an MMDDYY date forward by count days. A count of 0 or less only cuts the
// date to its first six characters.
void AddDays(int count, std::string& date);

}  // namespace services

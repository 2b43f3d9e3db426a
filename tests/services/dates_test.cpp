#include "services/dates.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/settings/clock.h"

namespace {

TEST(Dates, MakeStampTakesMonthDayYearHourMinutes) {
  EXPECT_EQ(services::MakeStamp("03-14-1988", "13:07:22"), "0314881307");
  EXPECT_EQ(services::MakeStamp("12-01-2005", "00:15:00"), "1201050015");
}

TEST(Dates, FormatDateSlashesAndZeroesBlankDates) {
  // FormatDate also rewrites its argument: an empty or blank date becomes "000000" in the caller's
  // string, while other dates keep their text, extra characters included. A short date is shown as
  // far as it goes, so "0314" ends with a slash and no year.
  struct Case {
    const char* date;
    const char* shown;
    const char* date_after;
  } cases[] = {
      {"031488", "03/14/88", "031488"},     {"      ", "00/00/00", "000000"},
      {"", "00/00/00", "000000"},           {"        ", "00/00/00", "000000"},
      {"031488xx", "03/14/88", "031488xx"}, {"0314", "03/14/", "0314"},
  };
  for (const Case& c : cases) {
    std::string date = c.date;
    EXPECT_EQ(services::FormatDate(date), c.shown) << '"' << c.date << '"';
    EXPECT_EQ(date, c.date_after) << '"' << c.date << '"';
  }
}

TEST(Dates, FormatTimeGivesTwelveHourClock) {
  struct Case {
    const char* stamp;
    const char* want;
  } cases[] = {
      {"0314880905", " 9:05 AM"}, {"0314881230", "12:30 PM"}, {"0314881307", " 1:07 PM"},
      {"0314880015", " 0:15 AM"}, {"0314882359", "11:59 PM"}, {"0314881159", "11:59 AM"},
      {"03148812", "12:00 PM"},   {"031488095", " 9:05 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::FormatTime(c.stamp), c.want) << c.stamp;
  }
}

// A local moment, as the stations' clock gives it.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute) {
  std::tm t = {};
  // std::tm counts years from 1900 and months from 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving applies on that date, so the
  // hour given is the hour the local clock shows.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(Dates, ClockTextIsTheEightCharacterClockOfNow) {
  struct Case {
    int year, month, day, hour, minute;
    const char* stamp;
    const char* clock;
  } cases[] = {
      {1988, 3, 14, 13, 7, "0314881307", " 1:07 PM"},
      {2025, 10, 17, 9, 5, "1017250905", " 9:05 AM"},
      {1999, 12, 31, 23, 59, "1231992359", "11:59 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    platform::FixClock(LocalMoment(c.year, c.month, c.day, c.hour, c.minute));
    EXPECT_EQ(services::MakeStamp(platform::SystemDate(), platform::SystemTime()), c.stamp);
    EXPECT_EQ(services::ClockText(), c.clock);
  }
  platform::FixClock(std::nullopt);
}

TEST(Dates, DateKeyRunsYearMonthDayTogether) {
  std::string key;
  services::DateKey("03-14-1988", key);
  EXPECT_EQ(key, "880314");
}

TEST(Dates, DayOfWeekCountsFromSaturdayFirstJanuary1983) {
  // Days run from 1 for Monday to 7 for Sunday, and 0 means no valid date, as for month 13, month
  // 00 or empty text. Two-digit years from 83 are in the 1900s and those up to 82 in the 2000s.
  struct Case {
    const char* date;
    int weekday;
  } cases[] = {
      {"010183", 6}, {"010383", 1}, {"010184", 7},
      {"022984", 3}, {"030184", 4}, {"123199", 5},  // Friday 31 December 1999
      {"010100", 6},                                // Saturday 1 January 2000
      {"022900", 2},                                // Tuesday 29 February 2000: 2000 is a leap year
      {"030100", 3},                                // Wednesday 1 March 2000
      {"091101", 2},                                // Tuesday 11 September 2001
      {"123182", 4},  // Thursday 31 December 2082, the last year counted
      {"130188", 0}, {"000188", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no answer, so the 0 of an invalid date must have been written by
    // the call.
    int weekday = -1;
    services::DayOfWeek(c.date, weekday);
    EXPECT_EQ(weekday, c.weekday) << c.date;
  }
}

TEST(Dates, AddDaysMovesTheDateForward) {
  // Sixty days from 123199 are 31 in January and 29 in February 2000, giving 022900. A count of
  // zero or less does not move the date, but the string is still cut to its six digits.
  struct Case {
    int count;
    const char* date;
    const char* want;
  } cases[] = {
      {1, "022888", "022988"},    {1, "022988", "030188"},    {1, "022887", "030187"},
      {1, "123199", "010100"},    {1, "022800", "022900"},    {1, "022900", "030100"},
      {1, "022987", "023087"},    {1, "043088", "050188"},    {1, "013188", "020188"},
      {1, "113088", "120188"},    {1, "123088", "123188"},    {1, "010588", "010688"},
      {30, "021588", "031688"},   {366, "010100", "010101"},  {60, "123199", "022900"},
      {0, "031488xyz", "031488"}, {-5, "031488  ", "031488"},
  };
  for (const Case& c : cases) {
    std::string date = c.date;
    services::AddDays(c.count, date);
    EXPECT_EQ(date, c.want) << c.date << " + " << c.count;
  }
}

}  // namespace

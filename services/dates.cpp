/*
 * Cuts date and time texts into fields by character position, computes with the numbers and builds
 * new texts. The clock goes through a stamp: the system's date and time are joined into one and
 * its hour and minutes are then formatted. Day counting and day adding share the same split,
 * century and leap year rules, so they agree on every two-digit year.
 */
#include "services/dates.h"

#include <array>

#include "base/bcd_real.h"
#include "platform/settings/clock.h"

namespace services {

namespace {

// Characters start..start + length - 1 (from 1), as far as the text goes.
std::string_view Mid(std::string_view text, size_t start, size_t length) {
  // substr throws when it starts past the end, so a missing field is returned as empty here. start
  // must be at least 1.
  if (start > text.size()) return {};
  return text.substr(start - 1, length);
}

std::string_view Last(std::string_view text, size_t length) {
  return text.size() > length ? text.substr(text.size() - length) : text;
}

// The numeric value of a text, as BASIC's VAL gives it to an integer variable.
int Val(std::string_view text) {
  return base::BcdReal::Parse(text).ToInt();
}

// Keeps the last two digits: 7 gives "07", and the year 100 that AddDays reaches after 99 gives
// "00".
std::string TwoDigits(int value) {
  return std::string(Last("0" + std::to_string(value), 2));
}

// Month, day and two-digit year of an MMDDYY date.
struct Date {
  int month;
  int day;
  int year;
};

Date SplitDate(std::string_view date) {
  return {Val(Mid(date, 1, 2)), Val(Mid(date, 3, 2)), Val(Mid(date, 5, 2))};
}

constexpr int kFirstYear = 1983;
constexpr int kCenturyTurn = 83;  // two-digit years below this are 20xx

int FullYear(int year) {
  return year >= kCenturyTurn ? 1900 + year : 2000 + year;
}

// Division by 4 is enough for 1983 to 2082: 2000 is a leap year, and no other century year falls
// in that range.
bool IsLeapYear(int full_year) {
  return full_year % 4 == 0;
}

}  // namespace

std::string MakeStamp(std::string_view date, std::string_view time) {
  return std::string(Mid(date, 1, 2)) + std::string(Mid(date, 4, 2)) + std::string(Last(date, 2)) +
         std::string(Mid(time, 1, 2)) + std::string(Mid(time, 4, 2));
}

std::string FormatDate(std::string& date) {
  if (date.empty() || date.substr(0, 6) == "      ") date = "000000";
  return std::string(Mid(date, 1, 2)) + "/" + std::string(Mid(date, 3, 2)) + "/" +
         std::string(Mid(date, 5, 2));
}

std::string FormatTime(std::string_view stamp) {
  std::string_view hour_text = Mid(stamp, 7, 2);
  base::BcdReal hour = base::BcdReal::Parse(hour_text);
  // Compared as text, which orders two-digit hours correctly: "14" becomes 2, while "12" stays 12
  // and still gets PM below.
  if (hour_text >= "13") hour -= 12;
  std::string minutes = stamp.size() > 8 ? base::BcdReal::Parse(Mid(stamp, 9, 2)).ToText() : "0";
  if (minutes.size() == 1) minutes = "0" + minutes;
  const char* suffix = hour_text > "11" ? "PM" : "AM";
  // The added blank pads a one-digit hour to 8 characters; with a two-digit hour it is the ninth
  // and is cut off.
  return std::string(Last(" " + hour.ToText() + ":" + minutes + " " + suffix, 8));
}

std::string ClockText() {
  return FormatTime(MakeStamp(platform::SystemDate(), platform::SystemTime()));
}

void DateKey(std::string_view date, std::string& key) {
  std::string stamp = MakeStamp(date, platform::SystemTime());
  key =
      std::string(Mid(stamp, 5, 2)) + std::string(Mid(stamp, 1, 2)) + std::string(Mid(stamp, 3, 2));
}

void DayOfWeek(std::string_view date, int& weekday) {
  // Days before each month in a year without 29 February.
  static constexpr std::array<int, 12> kDaysBefore = {0,   31,  59,  90,  120, 151,
                                                      181, 212, 243, 273, 304, 334};
  // Weekday (1 = Monday) by day count modulo 7; count 1 is Saturday 1 January 1983.
  static constexpr std::array<int, 7> kWeekday = {5, 6, 7, 1, 2, 3, 4};
  Date d = SplitDate(date);
  if (d.month < 1 || d.month > 12) {
    weekday = 0;
    return;
  }
  int full_year = FullYear(d.year);
  long long leap_days = 0;
  for (int year = kFirstYear + 1; year < full_year; ++year) leap_days += IsLeapYear(year);
  // The loop counts only the years before this one; this year's 29 February counts from March on.
  if (IsLeapYear(full_year) && d.month > 2) ++leap_days;
  // 03/01/84 gives 365 + 1 + 59 + 1 = 426, remainder 6, which the table maps to 4, Thursday.
  long long count = 365LL * (full_year - kFirstYear) + leap_days + kDaysBefore[d.month - 1] + d.day;
  // A remainder takes the sign of count, so 7 is added to keep the index within 0..6.
  weekday = kWeekday[((count % 7) + 7) % 7];
}

void AddDays(int count, std::string& date) {
  if (count <= 0) {
    date = date.substr(0, 6);
    return;
  }
  Date d = SplitDate(date);
  int previous_month = d.month;
  for (int i = 0; i < count; ++i) {
    // d.year runs on past 99, while FullYear works on two-digit years.
    bool leap = IsLeapYear(FullYear(d.year % 100));
    bool short_month = d.month == 4 || d.month == 6 || d.month == 9 || d.month == 11;
    if (d.day == 30 && short_month) ++d.month;
    if (d.month == 2 && ((d.day == 29 && leap) || (d.day == 28 && !leap))) d.month = 3;
    if (d.day == 31 && !short_month) {
      ++d.month;
      if (d.month == 13) {
        ++d.year;
        d.month = 1;
      }
    }
    // A changed month is the sign that the day before was the month's last, so the day restarts at
    // 1. From 022884, two days lead through 022984 to 030184.
    if (d.month != previous_month) {
      d.day = 1;
      previous_month = d.month;
    } else {
      ++d.day;
    }
  }
  date = TwoDigits(d.month) + TwoDigits(d.day) + TwoDigits(d.year);
}

}  // namespace services

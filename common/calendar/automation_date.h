// Calendar moments as OLE Automation dates (days since 1899-12-30, the time
// of day as the fraction), in the proleptic Gregorian calendar: the one
// arithmetic behind the stand-in's VarDateFromStr and the provider's
// DateAndTime dates, so that both agree to the day.
//
// Header only, without dependencies, so that the platform's stand-in can use
// it as well as the layers above it. Pure functions, any thread.
#pragma once

#include <cstdint>

namespace calendar {

// A moment as its fields; tenths of a second below the second.
struct CivilMoment {
  int64_t year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's last
  int hour = 0;
  int minute = 0;
  int second = 0;
  int deciSeconds = 0;
};

constexpr bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// REQUIRES: 1 <= month <= 12.
constexpr int DaysInMonth(int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day (H. Hinnant's days_from_civil).
// REQUIRES: a real day.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// True for a moment an OLE Automation date holds: a year from 100 to 9999,
// a day its month has, a time from 00:00:00.0 to 23:59:59.9 (no leap
// second).
constexpr bool HoldsMoment(const CivilMoment& m) {
  return m.year >= 100 && m.year <= 9999 && m.month >= 1 && m.month <= 12 && m.day >= 1 &&
         m.day <= DaysInMonth(m.year, m.month) && m.hour >= 0 && m.hour <= 23 && m.minute >= 0 &&
         m.minute <= 59 && m.second >= 0 && m.second <= 59 && m.deciSeconds >= 0 &&
         m.deciSeconds <= 9;
}

// The OLE Automation date of m. Before 1899-12-30 the whole part counts days
// back and the fraction still counts the time forward: 1899-12-29 06:00 is
// -1.25. REQUIRES: HoldsMoment(m).
constexpr double AutomationDate(const CivilMoment& m) {
  const int64_t days = DaysFromCivil(m.year, m.month, m.day) - DaysFromCivil(1899, 12, 30);
  const double time =
      (m.hour * 3600.0 + m.minute * 60.0 + m.second + m.deciSeconds / 10.0) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

}  // namespace calendar

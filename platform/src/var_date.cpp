// VarDateFromStr: month/day/year or ISO dates with a 24-hour time, as OLE
// Automation dates.
#include <cstdint>

#include "platform/oleauto.h"

namespace {

// Reads 1 to maxDigits decimal digits at *p; advances *p and counts them.
bool ReadNumber(const OLECHAR** p, int maxDigits, int* value, int* digits) {
  int v = 0;
  int n = 0;
  while (n < maxDigits && (*p)[n] >= u'0' && (*p)[n] <= u'9') {
    v = v * 10 + ((*p)[n] - u'0');
    ++n;
  }
  if (n == 0 || ((*p)[n] >= u'0' && (*p)[n] <= u'9')) return false;  // none, or too many
  *p += n;
  *value = v;
  if (digits != nullptr) *digits = n;
  return true;
}

bool Expect(const OLECHAR** p, OLECHAR c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t'; }

void SkipSpaces(const OLECHAR** p) {
  while (IsSpace(**p)) ++*p;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// "M/D/Y" with a one- or two-digit year read as 1950-2049.
bool ParseMonthDayYear(const OLECHAR** p, DateTime* dt) {
  int yearDigits = 0;
  if (!ReadNumber(p, 2, &dt->month, nullptr) || !Expect(p, u'/') ||
      !ReadNumber(p, 2, &dt->day, nullptr) || !Expect(p, u'/') ||
      !ReadNumber(p, 4, &dt->year, &yearDigits)) {
    return false;
  }
  if (yearDigits <= 2) dt->year += dt->year < 50 ? 2000 : 1900;
  return true;
}

// "YYYY-MM-DD".
bool ParseIsoDate(const OLECHAR** p, DateTime* dt) {
  int yearDigits = 0;
  return ReadNumber(p, 4, &dt->year, &yearDigits) && yearDigits == 4 && Expect(p, u'-') &&
         ReadNumber(p, 2, &dt->month, nullptr) && Expect(p, u'-') &&
         ReadNumber(p, 2, &dt->day, nullptr);
}

// "H:M" or "H:M:S".
bool ParseTime(const OLECHAR** p, DateTime* dt) {
  if (!ReadNumber(p, 2, &dt->hour, nullptr) || !Expect(p, u':') ||
      !ReadNumber(p, 2, &dt->minute, nullptr)) {
    return false;
  }
  if (**p == u':') {
    ++*p;
    if (!ReadNumber(p, 2, &dt->second, nullptr)) return false;
  }
  return true;
}

bool Parse(const OLECHAR* p, DateTime* dt) {
  SkipSpaces(&p);
  const OLECHAR* start = p;
  bool iso = false;
  if (!ParseMonthDayYear(&p, dt)) {
    p = start;
    if (!ParseIsoDate(&p, dt)) return false;
    iso = true;
  }
  if (iso && *p == u'T') {
    ++p;
    if (!ParseTime(&p, dt)) return false;
  } else if (IsSpace(*p)) {
    SkipSpaces(&p);
    if (*p != 0 && !ParseTime(&p, dt)) return false;
  }
  SkipSpaces(&p);
  return *p == 0;
}

// Years 100 to 9999 are the range of OLE Automation dates.
bool IsValid(const DateTime& dt) {
  return dt.year >= 100 && dt.year <= 9999 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
         dt.day <= DaysInMonth(dt.year, dt.month) && dt.hour <= 23 && dt.minute <= 59 &&
         dt.second <= 59;
}

// Before 1899-12-30 the whole part counts days back and the fraction still
// counts the time forward: 1899-12-29 06:00 is -1.25.
DATE ToOleDate(const DateTime& dt) {
  const int64_t days = DaysFromCivil(dt.year, dt.month, dt.day) - DaysFromCivil(1899, 12, 30);
  const double time = (dt.hour * 3600 + dt.minute * 60 + dt.second) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

}  // namespace

extern "C" HRESULT VarDateFromStr(OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (strIn == nullptr || pdateOut == nullptr) return E_INVALIDARG;
  DateTime dt;
  if (!Parse(strIn, &dt) || !IsValid(dt)) {
    *pdateOut = 0;
    return DISP_E_TYPEMISMATCH;
  }
  *pdateOut = ToOleDate(dt);
  return S_OK;
}

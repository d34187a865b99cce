// VarDateFromStr: month/day/year or ISO dates with a 24-hour time, as OLE
// Automation dates.
#include <cstdint>

#include "calendar/automation_date.h"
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

calendar::CivilMoment MomentOf(const DateTime& dt) {
  return {dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, 0};
}

}  // namespace

extern "C" HRESULT VarDateFromStr(OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (strIn == nullptr || pdateOut == nullptr) return E_INVALIDARG;
  DateTime dt;
  if (!Parse(strIn, &dt) || !calendar::HoldsMoment(MomentOf(dt))) {
    *pdateOut = 0;
    return DISP_E_TYPEMISMATCH;
  }
  *pdateOut = calendar::AutomationDate(MomentOf(dt));
  return S_OK;
}

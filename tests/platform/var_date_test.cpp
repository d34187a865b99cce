// VarDateFromStr: the text the provider gives it and the text it must refuse.
#include <gtest/gtest.h>

#include "platform/oleauto.h"

namespace {

std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

TEST(VarDateFromStr, ReadsMonthDayYearAndIso) {
  struct Case {
    const OLECHAR* text;
    double expected;
  } cases[] = {
      {OLESTR("3/2/2006 14:30:0"), 38778.6041666667},
      {OLESTR("3/2/2006 14:30"), 38778.6041666667},
      {OLESTR("03/02/2006 14:30:00"), 38778.6041666667},
      {OLESTR("3/2/2006"), 38778.0},
      {OLESTR("12/31/2006 23:59:59"), 39082.9999884259},
      {OLESTR("2006-03-02 14:30:00"), 38778.6041666667},
      {OLESTR("2006-03-02"), 38778.0},
      {OLESTR("  3/2/2006 0:0:0  "), 38778.0},  // spaces around it
      {OLESTR("12/30/1899"), 0.0},              // day zero
      {OLESTR("1/1/1900 6:0"), 2.25},
      {OLESTR("2/29/2004"), 38046.0},  // a leap day
      {OLESTR("3/2/06"), 38778.0},     // two-digit years up to 49 are 20xx
      {OLESTR("1/1/49"), 54424.0},
      {OLESTR("1/1/50"), 18264.0},         // and from 50 they are 19xx
      {OLESTR("12/29/1899 6:00"), -1.25},  // before day zero the time still counts forward
  };
  for (const Case& c : cases) {
    DATE date = -999;
    EXPECT_EQ(VarDateFromStr(const_cast<OLECHAR*>(c.text), LOCALE_SYSTEM_DEFAULT, 0, &date), S_OK)
        << Narrow(c.text);
    EXPECT_NEAR(date, c.expected, 1e-9) << Narrow(c.text);
  }
#ifndef _WIN32
  // The ISO form with a T, which the stand-in reads too.
  OLECHAR iso[] = OLESTR("2006-03-02T14:30:00");
  DATE date = 0;
  EXPECT_EQ(VarDateFromStr(iso, LOCALE_SYSTEM_DEFAULT, 0, &date), S_OK);
  EXPECT_NEAR(date, 38778.6041666667, 1e-9);
#endif
}

TEST(VarDateFromStr, RefusesOtherText) {
  const OLECHAR* cases[] = {
      OLESTR("13/40/2006"),  // no such month or day
      OLESTR("2/30/2006"),   // no such day
      OLESTR("2/29/2006"),   // not a leap year
      OLESTR("0/1/2006"),    // month zero
      OLESTR(""),
      OLESTR("   "),
      OLESTR("abc"),
      OLESTR("3/2/2006 24:00"),     // past the last hour
      OLESTR("3/2/2006 14:60"),     // past the last minute
      OLESTR("3/2/2006 14:30:60"),  // past the last second
      OLESTR("3/2/2006 14"),        // an hour alone
      OLESTR("3/2/2006x"),          // text after the date
      OLESTR("3/2/20061"),          // five-digit year
      OLESTR("2006-3-2x"),
      OLESTR("1/1/99999"),
      OLESTR("-1/1/2006"),
  };
  for (const OLECHAR* text : cases) {
    DATE date = 123.0;
    EXPECT_EQ(VarDateFromStr(const_cast<OLECHAR*>(text), LOCALE_SYSTEM_DEFAULT, 0, &date),
              DISP_E_TYPEMISMATCH)
        << Narrow(text);
    EXPECT_EQ(date, 0.0) << Narrow(text);
  }
}

}  // namespace

// Tests of the DateAndTime text and date conversion.
#include "snmp/date_and_time.h"

#include <gtest/gtest.h>

#include <string>

#include "snmp/ansi_text.h"
#include "snmp/test_records.h"

namespace orvalink {
namespace {

TEST(DateAndTimeTextTest, RewritesHexTextOrLeavesIt) {
  struct Case {
    const char* in;
    const char* out;  // null: refused, text unchanged
  } cases[] = {
      {"07 D6 03 02 0E 1E 00 00 2B 09 00", "3/2/2006 14:30:0"},
      {"07 D6 0C 1F 17 3B 3B 09 2B 00 00", "12/31/2006 23:59:59"},
      {"07 D6 03 02 0E 1E 00 00", "3/2/2006 14:30:0"},                 // 8 octets
      {"07 D6 03 02 0E 1E 00 00 2B 09 00 7F 7F", "3/2/2006 14:30:0"},  // past the eleventh
      {"07 D6 03 02 0E 1E 7F", "3/2/2006 14:30:127"},
      // Only upper-case letters are digits: a lower-case second digit counts
      // its code minus 55 ("e" is 46); a lower-case first digit lands on the
      // same byte modulo 256.
      {"07 d6 03 02 0e 1E 00", "3/2/2006 46:30:0"},
      {"07 D6 03 02 0E 1E", nullptr},  // six tokens
      {"", nullptr},
      {"07 D6 03 2 0E 1E 00", nullptr},  // a token of one character
      {"2006-03-02", nullptr},           // a DisplayString, not hex
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    bool rewritten = DateAndTimeText(&text);
    EXPECT_EQ(rewritten, c.out != nullptr) << c.in;
    EXPECT_EQ(text, c.out ? c.out : c.in) << c.in;
  }
}

// 2006-03-02 14:30:00 as an OLE Automation date.
constexpr double k20060302At1430 = 38778.0 + 14.5 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;

TEST(DateAndTimeToDateTest, FieldsMakeTheDateOrTheTextStays) {
  struct Case {
    const OLECHAR* text;
    bool dated;
    double date;  // when dated
  } cases[] = {
      {OLESTR("07 D6 03 02 0E 1E 00 00 2B 09 00"), true, k20060302At1430},  // 11 bytes
      {OLESTR("07 D6 03 02 0E 1E 00 00"), true, k20060302At1430},           // 8 bytes
      {OLESTR("07 D6 03 02 0E 1E 00 00 2D 05 1E"), true,
       k20060302At1430},  // the offset is not used
      {OLESTR("07 D6 03 02 0E 1E 07 05"), true,
       k20060302At1430 + 7.5 * kSecond},  // deci-seconds count
      {OLESTR("07 D6 0C 1F 17 3B 3B 09"), true,
       39082.0 + 86399.9 * kSecond},                              // 2006-12-31 23:59:59.9
      {OLESTR("07 E8 02 1D 00 00 00 00"), true, 45351.0},         // 2024-02-29, a leap day
      {OLESTR("07 6B 0C 1D 06 00 00 00"), true, -1.25},           // 1899-12-29 06:00
      {OLESTR("07 E7 02 1D 00 00 00 00"), false, 0},              // 2023 has no 29 February
      {OLESTR("07 D6 0D 02 0E 1E 00 00"), false, 0},              // month 13
      {OLESTR("07 D6 03 00 0E 1E 00 00"), false, 0},              // day 0
      {OLESTR("07 D6 03 02 18 1E 00 00"), false, 0},              // hour 24
      {OLESTR("07 D6 03 02 0E 3C 00 00"), false, 0},              // minute 60
      {OLESTR("07 D6 03 02 0E 1E 3C 00"), false, 0},              // a leap second
      {OLESTR("07 D6 03 02 0E 1E 00 0A"), false, 0},              // ten deci-seconds
      {OLESTR("00 63 03 02 0E 1E 00 00"), false, 0},              // year 99: no date holds it
      {OLESTR("07 D6 03 02 0E 1E 00"), false, 0},                 // 7 bytes
      {OLESTR("07 D6 03 02 0E 1E 00 00 2B"), false, 0},           // 9 bytes
      {OLESTR("07 D6 03 02 0E 1E 00 00 2B 09 00 00"), false, 0},  // 12 bytes
      {OLESTR("07 d6 03 02 0e 1e 00 00"), false, 0},              // no hex the library writes
      {OLESTR("07 D6 03 02 0E 1E 00 000"), false, 0},             // a token of three digits
      {OLESTR("2000-1"), false, 0},                               // printable bytes, no date
  };
  for (const Case& c : cases) {
    ValueRecord record = TextRecord(c.text);
    record.modified = 1;
    DateAndTimeToDate(&record);
    EXPECT_EQ(record.modified, 1);
    if (!c.dated) {
      ASSERT_EQ(V_VT(&record.value), VT_BSTR) << ToAnsi(c.text).value_or("");
      EXPECT_EQ(OleString(V_BSTR(&record.value)), c.text);
      continue;
    }
    ASSERT_EQ(V_VT(&record.value), VT_DATE) << ToAnsi(c.text).value_or("");
    EXPECT_NEAR(V_DATE(&record.value), c.date, 1e-9) << ToAnsi(c.text).value_or("");
  }
}

TEST(DateAndTimeToDateTest, LeavesWhatIsNoText) {
  ValueRecord number;
  V_VT(&number.value) = VT_I4;
  V_I4(&number.value) = 7;
  DateAndTimeToDate(&number);
  EXPECT_EQ(V_VT(&number.value), VT_I4);
  ValueRecord nullText;
  V_VT(&nullText.value) = VT_BSTR;
  V_BSTR(&nullText.value) = nullptr;
  DateAndTimeToDate(&nullText);
  EXPECT_EQ(V_VT(&nullText.value), VT_BSTR);
}

// No text is parsed in the system's locale: a day-first one (where
// "3/2/2006" is 3 February) gives the same dates, the 13th of a month
// included, which month-first text could not even hold as a month.
TEST(DateAndTimeToDateTest, TheSameBytesGiveTheSameDateUnderADayFirstLocale) {
#ifdef _WIN32
  char order[4] = {};
  GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDATE, order, sizeof order);
  if (order[0] != '1') {
    GTEST_SKIP() << "the system locale does not read the day first (LOCALE_IDATE " << order
                 << "); run the test under one, as LANG=en_GB.UTF-8 wine value_text_test.exe";
  }
#endif
  // On the stand-in the code page is Windows-1252 and there is no locale.
  struct Case {
    const OLECHAR* text;
    double date;
  } cases[] = {
      {OLESTR("07 D6 03 02 0E 1E 00 00 2B 09 00"), k20060302At1430},
      {OLESTR("07 D6 02 0D 00 00 00 00"), 38761.0},  // 2006-02-13
  };
  for (const Case& c : cases) {
    ValueRecord record = TextRecord(c.text);
    DateAndTimeToDate(&record);
    ASSERT_EQ(V_VT(&record.value), VT_DATE);
    EXPECT_NEAR(V_DATE(&record.value), c.date, 1e-9);
  }
}

}  // namespace
}  // namespace orvalink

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
      {"07 D6 03 02 0E 1E", nullptr},     // six tokens
      {"", nullptr},
      {"07 D6 03 2 0E 1E 00", nullptr},   // a token of one character
      {"2006-03-02", nullptr},            // a DisplayString, not hex
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    bool rewritten = DateAndTimeText(&text);
    EXPECT_EQ(rewritten, c.out != nullptr) << c.in;
    EXPECT_EQ(text, c.out ? c.out : c.in) << c.in;
  }
}

TEST(DateAndTimeToDateTest, ParsesIntoAnAutomationDate) {
  ValueRecord record = TextRecord(OLESTR("07 D6 03 02 0E 1E 00 00 2B 09 00"));
  record.modified = 1;
  DateAndTimeToDate(&record);
  ASSERT_EQ(V_VT(&record.value), VT_DATE);
  EXPECT_NEAR(V_DATE(&record.value), 38778.6041666667, 1e-9);
  EXPECT_EQ(record.modified, 1);
}

TEST(DateAndTimeToDateTest, LeavesWhatItCannotParse) {
  // A lower-case hour digit gives hour 46, which the date parser refuses;
  // too few tokens; a DisplayString.
  for (const OLECHAR* text : {OLESTR("07 D6 03 02 0e 1E 00"), OLESTR("07 D6 03"), OLESTR("2006-03-02")}) {
    ValueRecord record = TextRecord(text);
    DateAndTimeToDate(&record);
    ASSERT_EQ(V_VT(&record.value), VT_BSTR);
    EXPECT_EQ(OleString(V_BSTR(&record.value)), text);
  }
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

}  // namespace
}  // namespace orvalink

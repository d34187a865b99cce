// Tests of the value and text helpers.
#include "elements/value_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvalink {
namespace {

ValueRecord TextRecord(const OLECHAR* text) {
  ValueRecord record;
  V_VT(&record.value) = VT_BSTR;
  V_BSTR(&record.value) = SysAllocString(text);
  return record;
}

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

TEST(TextConversionTest, RoundTripsTheAnsiCodePage) {
  EXPECT_FALSE(ToAnsi(nullptr).has_value());
  EXPECT_FALSE(ToWide(nullptr).has_value());
  EXPECT_EQ(*ToWide("Tray 1 \xE9"), OLESTR("Tray 1 \u00E9"));  // 1252: e acute
  EXPECT_EQ(*ToAnsi(OLESTR("Tray 1 \u00E9")), "Tray 1 \xE9");
  EXPECT_EQ(*ToAnsi(OLESTR("\u4E00")), "?");  // not in 1252
  EXPECT_EQ(*ToAnsi(OLESTR("")), "");

  BSTR withZero = NewBstrFromAnsi("ab\0cd", 5);
  ASSERT_NE(withZero, nullptr);
  EXPECT_EQ(SysStringLen(withZero), 5u);
  SysFreeString(withZero);
}

TEST(SelectRecordTest, AddressesTheCursorsRecord) {
  ValueLists lists;
  for (int i = 0; i < 3; ++i) lists[0].emplace_back();
  lists[1].emplace_back();

  RecordPosition plain = SelectRecord(lists, nullptr);
  EXPECT_EQ(plain.listIndex, 0);
  EXPECT_EQ(plain.position, 0);
  EXPECT_EQ(FindRecord(lists, plain), &lists[0][0]);

  RowCursor cursor;
  cursor.listIndex = -1;
  cursor.rowPosition = 2;
  RecordPosition before = SelectRecord(lists, &cursor);
  EXPECT_EQ(before.listIndex, 0);
  EXPECT_EQ(before.position, 2);
  EXPECT_EQ(FindRecord(lists, before), &lists[0][2]);

  cursor.listIndex = 1;
  cursor.rowPosition = 0;
  EXPECT_EQ(FindRecord(lists, SelectRecord(lists, &cursor)), &lists[1][0]);
  cursor.rowPosition = 1;
  EXPECT_EQ(FindRecord(lists, SelectRecord(lists, &cursor)), nullptr);  // past the list
  cursor.rowPosition = -1;
  EXPECT_EQ(FindRecord(lists, SelectRecord(lists, &cursor)), nullptr);  // before the first row
  EXPECT_EQ(FindRecord(lists, RecordPosition{5, 0}), nullptr);
}

TEST(ClearListsTest, EmptiesAndKeepsStorage) {
  ValueLists lists;
  lists[0].push_back(TextRecord(OLESTR("Toner")));
  lists[0].back().modified = 1;
  lists[2].push_back(TextRecord(OLESTR("Tray")));
  ClearLists(&lists);
  for (const ValueList& list : lists) EXPECT_TRUE(list.empty());
  EXPECT_GT(lists[0].capacity(), 0u);
  EXPECT_GT(lists[2].capacity(), 0u);
  EXPECT_EQ(lists[1].capacity(), 0u);  // never held a record
}

TEST(ValueRecordTest, MovingHandsTheStringOver) {
  ValueRecord first = TextRecord(OLESTR("Cyan"));
  first.modified = 1;
  BSTR text = V_BSTR(&first.value);
  ValueRecord second(std::move(first));
  EXPECT_EQ(V_BSTR(&second.value), text);
  EXPECT_EQ(second.modified, 1);
  EXPECT_EQ(V_VT(&first.value), VT_EMPTY);  // nothing left to free twice
}

}  // namespace
}  // namespace orvalink

// Tests of the value-list helpers.
#include "elements/value_helpers.h"

#include <gtest/gtest.h>

#include <utility>

#include "snmp/test_records.h"

namespace orvalink {
namespace {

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

// Tests of the value-list helpers.
#include "elements/value_helpers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "snmp/test_records.h"

namespace orvalink {
namespace {

// A column with a record for each instance, holding the instance's last
// sub-identifier as its VT_I4 value.
ValueLists Column(std::initializer_list<const char*> instances) {
  ValueLists lists;
  for (const char* text : instances) {
    ValueRecord& record = lists[0].emplace_back();
    ParseOid(text, &record.instance);
    V_VT(&record.value) = VT_I4;
    V_I4(&record.value) = static_cast<LONG>(record.instance[record.instance.count() - 1]);
  }
  return lists;
}

std::string InstanceAt(RowCursor& cursor) {
  const OidArray* instance = cursor.CurrentInstance();
  return instance != nullptr ? OidText(*instance) : "none";
}

TEST(RowCursorTest, BeforeTheFirstReadOneRowOfNoInstance) {
  RowCursor cursor(Grouping::kByFirstIndex);
  EXPECT_EQ(cursor.RowCount(), 1);
  EXPECT_EQ(cursor.Next(), RowCursor::Step::kRow);
  EXPECT_EQ(InstanceAt(cursor), "none");
  EXPECT_EQ(cursor.Next(), RowCursor::Step::kEnd);
  EXPECT_EQ(cursor.Next(), RowCursor::Step::kRow);  // a single group starts again
  // A read that found nothing leaves no row at all.
  ValueLists empty;
  cursor.AddColumn(&empty);
  cursor.ColumnRead();
  EXPECT_EQ(cursor.RowCount(), 0);
  cursor.Reset();
  EXPECT_EQ(cursor.Next(), RowCursor::Step::kEnd);
  EXPECT_EQ(cursor.Next(), RowCursor::Step::kEnd);
  cursor.Skip(3);
  EXPECT_EQ(InstanceAt(cursor), "none");
  cursor.RemoveColumn(&empty);
}

TEST(RowCursorTest, SkipCountsTheRowsOfTheGroupsInOrder) {
  ValueLists column = Column({"1.1", "1.2", "1.3", "2.1", "3.1", "3.2"});
  RowCursor cursor(Grouping::kByFirstIndex);
  cursor.AddColumn(&column);
  cursor.ColumnRead();
  EXPECT_EQ(cursor.RowCount(), 6);
  struct Case {
    uint32_t skip;
    const char* at;    // the row Skip stands on
    const char* next;  // the row after one Next, or "end"
  } cases[] = {
      {0, "1.1", "1.2"},  {2, "1.3", "end"},             // a group's end
      {3, "2.1", "end"},  {4, "3.1", "3.2"},             // into the third group
      {6, "none", "end"}, {4000000000u, "none", "end"},  // past the last row
  };
  for (const Case& c : cases) {
    cursor.Skip(c.skip);
    EXPECT_EQ(InstanceAt(cursor), c.at) << c.skip;
    RowCursor::Step step = cursor.Next();
    EXPECT_EQ(step == RowCursor::Step::kRow ? InstanceAt(cursor) : std::string("end"), c.next)
        << c.skip;
  }
  cursor.RemoveColumn(&column);
}

TEST(AddressedRecordTest, TheRowsRecordByInstance) {
  ValueLists name = Column({"1.1", "1.2", "1.4"});
  ValueLists level = Column({"1.1", "1.3"});  // sparse
  RowCursor cursor(Grouping::kByFirstIndex);
  cursor.AddColumn(&name);
  cursor.AddColumn(&level);
  cursor.ColumnRead();
  EXPECT_EQ(AddressedRecord(name, nullptr), &name[0][0]);  // without a cursor: position 0
  EXPECT_EQ(AddressedRecord(ValueLists(), nullptr), nullptr);
  EXPECT_EQ(AddressedRecord(name, &cursor), nullptr);  // before the first row
  std::vector<std::pair<const ValueRecord*, const ValueRecord*>> rows;
  while (cursor.Next() == RowCursor::Step::kRow) {
    rows.emplace_back(AddressedRecord(name, &cursor), AddressedRecord(level, &cursor));
  }
  using Pair = std::pair<const ValueRecord*, const ValueRecord*>;
  EXPECT_EQ(rows, (std::vector<Pair>{{&name[0][0], &level[0][0]},
                                     {&name[0][1], nullptr},
                                     {nullptr, &level[0][1]},
                                     {&name[0][2], nullptr}}));
  cursor.RemoveColumn(&name);
  cursor.RemoveColumn(&level);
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

// The rows and groups a table's columns line up into.
#include "snmp/table_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalink {
namespace {

// A column holding one record for each instance, in the order given.
ValueLists Column(const std::vector<std::string>& instances) {
  // The records go to list 0 in the order given, without sorting, so a case can also feed
  // instances out of OID order.
  ValueLists lists;
  for (const std::string& text : instances) {
    ValueRecord& record = lists[0].emplace_back();
    ParseOid(text, &record.instance);
  }
  return lists;
}

// Both ends are included: "" with 1 and 100 gives "1" to "100", and a to below from gives an empty
// vector.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The groups as text: "key: row row ..." ("-" for a group without a key).
std::vector<std::string> Shown(const TableRows& table) {
  // Each row is preceded by a blank, so a group with key 1 and rows 1.1 and 1.2 reads "1: 1.1
  // 1.2".
  std::vector<std::string> out;
  for (const RowGroup& group : table.groups) {
    std::string line = group.firstIndex ? std::to_string(*group.firstIndex) + ":" : "-:";
    for (const OidArray& row : group.rows) line += " " + OidText(row);
    out.push_back(line);
  }
  return out;
}

// Puts a blank before every instance, the first included, so that the result can follow "-:"
// directly and match what Shown writes.
std::string Joined(const std::vector<std::string>& instances) {
  std::string out;
  for (const std::string& text : instances) out += " " + text;
  return out;
}

// Each case lists the instances of its columns and the text Shown must give for the groups. The
// same hundred instances run under both groupings, because single sub-identifiers must end up in
// one group without a key either way. The cases with 1.999 and 1.1000, or 9 and 10, would fail if
// instances were compared as text.
TEST(GroupRowsTest, GroupsAreFirstIndexValuesAndRowsAreInstances) {
  const std::vector<std::string> hundred = Numbered("", 1, 100);
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> columns;
    Grouping grouping;
    std::vector<std::string> groups;
  } cases[] = {
      {"one index, 1 to 100", {hundred}, Grouping::kOneGroup, {"-:" + Joined(hundred)}},
      {"single sub-identifiers open no group",
       {hundred},
       Grouping::kByFirstIndex,
       {"-:" + Joined(hundred)}},
      {"one index, 196608 and up",
       {{"196608", "196609", "262145"}},
       Grouping::kOneGroup,
       {"-: 196608 196609 262145"}},
      {"a table of one index entry with two sub-identifiers",
       {{"1.1", "2.1"}},
       Grouping::kOneGroup,
       {"-: 1.1 2.1"}},
      {"two first indexes",
       {{"1.1", "1.2", "2.1"}},
       Grouping::kByFirstIndex,
       {"1: 1.1 1.2", "2: 2.1"}},
      {"the first group is the first index met",
       {{"2.1", "2.2"}},
       Grouping::kByFirstIndex,
       {"2: 2.1 2.2"}},
      {"first index 196608",
       {{"196608.1", "196608.2"}},
       Grouping::kByFirstIndex,
       {"196608: 196608.1 196608.2"}},
      {"seven first indexes",
       {{"1.1", "2.1", "3.1", "4.1", "5.1", "6.1", "7.1", "7.2"}},
       Grouping::kByFirstIndex,
       {"1: 1.1", "2: 2.1", "3: 3.1", "4: 4.1", "5: 5.1", "6: 6.1", "7: 7.1 7.2"}},
      {"a first index of one column opens it in all",
       {{"1.1", "1.2"}, {"1.1", "2.1"}},
       Grouping::kByFirstIndex,
       {"1: 1.1 1.2", "2: 2.1"}},
      {"a sparse column lines up by instance",
       {{"1.1", "1.2", "1.3", "1.4", "1.5"}, {"1.1", "1.3", "1.5"}},
       Grouping::kByFirstIndex,
       {"1: 1.1 1.2 1.3 1.4 1.5"}},
      {"rows in OID order, not text order",
       {{"1.2", "1.999", "1.1000", "1.1001"}},
       Grouping::kByFirstIndex,
       {"1: 1.2 1.999 1.1000 1.1001"}},
      {"9, 10, 11, 20 below one index",
       {{"9", "10", "11", "20"}},
       Grouping::kByFirstIndex,
       {"-: 9 10 11 20"}},
      {"a single sub-identifier joins the group before it",
       {{"1.1", "2", "3.1"}},
       Grouping::kByFirstIndex,
       {"1: 1.1 2", "3: 3.1"}},
      {"or the first group", {{"2", "3.1", "3.2"}}, Grouping::kByFirstIndex, {"3: 2 3.1 3.2"}},
      {"columns without records", {{}, {}}, Grouping::kByFirstIndex, {}},
  };
  for (const Case& c : cases) {
    std::vector<ValueLists> columns;
    for (const auto& instances : c.columns) columns.push_back(Column(instances));
    // The pointers are collected in a second loop, once columns has its final size; taken while it
    // still grew, they could dangle after a reallocation.
    std::vector<const ValueLists*> pointers;
    for (const ValueLists& lists : columns) pointers.push_back(&lists);
    TableRows table = GroupRows(pointers, c.grouping);
    // The case's description is printed on failure, since every case shares this one check.
    EXPECT_EQ(Shown(table), c.groups) << c.what;
  }
}

// Rows 1.2 and 2.1 stand in both columns and must count once. The record without an instance must
// add no row, while 3.1, held in list 3 of the second column, must open a group of its own.
TEST(GroupRowsTest, CountsEveryRowOnceAndIgnoresRecordsWithoutInstance) {
  ValueLists first = Column({"1.1", "1.2", "2.1"});
  ValueLists second = Column({"1.2", "2.1", "2.2"});
  second[0].emplace_back();  // a record no walk produced
  second[3].emplace_back();
  ParseOid("3.1", &second[3].back().instance);  // another list counts too
  const ValueLists* columns[] = {&first, &second};
  TableRows table = GroupRows(columns, Grouping::kByFirstIndex);
  EXPECT_EQ(Shown(table), (std::vector<std::string>{"1: 1.1 1.2", "2: 2.1 2.2", "3: 3.1"}));
  // Two rows under 1, two under 2 and one under 3; counting records instead of distinct instances
  // would give 7.
  EXPECT_EQ(table.RowCount(), 5u);
}

}  // namespace
}  // namespace orvalink

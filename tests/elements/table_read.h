// A table read through the module as a host reads it, for the tests that
// hold it against what the agent holds: Reset, then Next to the end, and at
// each row (a group's marker included, whose group's first row is current)
// the instance the collection names and the value of every column. Values
// are kept as text the way snmpwalk prints them (snmpwalk.h), so the two can
// be compared cell by cell. Used on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"
#include "host/element_info.h"
#include "host/element_walk.h"
#include "host/variant.h"
#include "platform/com_ptr.h"

namespace elements_test {

struct TableRead {
  INT rowCount = -1;                 // get_ElementRowCount
  std::vector<std::string> rows;     // the instances, in the order Next gave them
  std::vector<std::string> markers;  // the instance current at each group marker
  size_t empties = 0;                // VT_EMPTY ends of groups met before the last
  // Column OID -> instance -> value, for the cells that hold one.
  std::map<std::string, std::map<std::string, std::string>> cells;
  std::map<std::string, std::string> columnNames;  // column OID -> name
};

// The column scalars of a table's row element, each with one reference.
// Call before the table is read, when its iterator offers the row at once.
inline std::vector<platform::ComPtr<IDSE_SCALAR>> ColumnsOf(IDSE_COLLECTION* table) {
  std::vector<platform::ComPtr<IDSE_SCALAR>> columns;
  auto rows = host::IteratorOf(table);
  rows->Reset();
  host::Variant first;
  rows->Next(1, first.put(), nullptr);
  rows->Reset();
  auto* row = static_cast<IDSE_ELEMENT*>(first.AsUnknown());
  if (row == nullptr || row == static_cast<IDSE_ELEMENT*>(table)) return columns;
  std::vector<platform::ComPtr<IDSE_ELEMENT>> scalars;
  if (host::TypeOf(row) == DSE_SCALAR) {
    scalars.push_back(platform::ComPtr<IDSE_ELEMENT>::Retain(row));
  } else {
    scalars = host::AllElements(host::IteratorOf(row).get());
  }
  for (auto& scalar : scalars) {
    if (host::TypeOf(scalar.get()) != DSE_SCALAR) continue;
    columns.push_back(
        platform::ComPtr<IDSE_SCALAR>::Retain(static_cast<IDSE_SCALAR*>(scalar.get())));
  }
  return columns;
}

// A value as snmpwalk prints it: numbers in decimal (counters, gauges and
// time ticks unsigned), text as it stands; nothing for VT_EMPTY.
inline std::optional<std::string> WalkText(const host::Variant& value, int32_t syntax) {
  if (value.empty()) return std::nullopt;
  if (std::optional<int32_t> number = value.AsInt()) {
    const bool isUnsigned = syntax == 65 || syntax == 66 || syntax == 67 || syntax == 71;
    return isUnsigned ? std::to_string(static_cast<uint32_t>(*number)) : std::to_string(*number);
  }
  if (std::optional<std::string> text = value.AsText()) return *text;
  return "<VARIANT type " + std::to_string(value.vt()) + ">";
}

// Reads the rows of table, whose columns hold their values.
inline TableRead ReadTable(IDSE_COLLECTION* table,
                           const std::vector<platform::ComPtr<IDSE_SCALAR>>& columns) {
  TableRead read;
  EXPECT_EQ(table->get_ElementRowCount(&read.rowCount), S_OK);
  std::vector<host::ElementInfo> infos;
  for (const auto& column : columns) {
    infos.push_back(host::InfoOf(column.get()).value_or(host::ElementInfo{}));
    read.columnNames[infos.back().oid] = infos.back().name;
  }
  auto rows = host::IteratorOf(table);
  rows->Reset();
  // Every row once, a marker before each group, VT_EMPTY after it: the bound
  // keeps a faulty cursor from looping.
  const size_t limit = 3 * static_cast<size_t>(read.rowCount > 0 ? read.rowCount : 0) + 3;
  bool ended = false;
  for (size_t step = 0; step < limit; ++step) {
    host::Variant item;
    EXPECT_EQ(rows->Next(1, item.put(), nullptr), S_OK);
    if (item.empty()) {
      // A group's end; with groups, the next marker follows or nothing does.
      if (ended || read.markers.empty()) break;
      ended = true;
      continue;
    }
    std::optional<std::string> instance = host::InstanceOf(table);
    if (!instance) {
      ADD_FAILURE() << "a row without an instance";
      break;
    }
    if (item.AsUnknown() == static_cast<IUnknown*>(table)) {
      read.markers.push_back(*instance);
      if (ended) ++read.empties;
    } else if (ended) {
      ADD_FAILURE() << "a row after a group's end without a marker";
    }
    ended = false;
    read.rows.push_back(*instance);
    for (size_t c = 0; c < columns.size(); ++c) {
      host::Variant value;
      EXPECT_EQ(columns[c]->get_ElementValue(value.get()), S_OK);
      EXPECT_EQ(host::InstanceOf(columns[c].get()), instance) << "column " << infos[c].name;
      if (std::optional<std::string> text = WalkText(value, infos[c].syntax)) {
        read.cells[infos[c].oid][*instance] = *text;
      }
    }
  }
  rows->Reset();
  return read;
}

// What each of count Nexts of table's iterator hands out, as text: "." for
// VT_EMPTY, else what describe says of the row then current, told whether
// the collection came as a group's marker.
inline std::vector<std::string> NextSteps(IDSE_COLLECTION* table, size_t count,
                                          const std::function<std::string(bool marker)>& describe) {
  auto rows = host::IteratorOf(table);
  std::vector<std::string> steps;
  for (size_t i = 0; i < count; ++i) {
    host::Variant item;
    EXPECT_EQ(rows->Next(1, item.put(), nullptr), S_OK);
    steps.push_back(item.empty() ? "."
                                 : describe(item.AsUnknown() == static_cast<IUnknown*>(table)));
  }
  return steps;
}

// The cells snmpwalk gave below each column, by instance, as in
// TableRead::cells.
inline std::map<std::string, std::string> BelowColumn(
    const std::map<std::string, std::string>& walked, const std::string& column) {
  std::map<std::string, std::string> cells;
  const std::string prefix = column + ".";
  for (auto it = walked.lower_bound(prefix); it != walked.end() && it->first.rfind(prefix, 0) == 0;
       ++it) {
    cells[it->first.substr(prefix.size())] = it->second;
  }
  return cells;
}

}  // namespace elements_test

// TableRows: the rows of one table as its columns' records give them, in
// groups. A table is read one column at a time (or, by another read
// strategy, several at once); whatever fills the columns' value lists, this
// is where the records line up into rows:
//
//   - a row is an instance (the sub-identifiers below the column) that at
//     least one column returned; a column without a record for it reads
//     nothing in that row, never another row's value;
//   - rows are grouped by the first sub-identifier of their instance, the
//     first index, across all columns: a value that opens a group in one
//     column opens it in all. A table with one index entry is one group, and
//     an instance of a single sub-identifier never opens a group (it joins
//     the group open before it, or the first one);
//   - groups stand in OID order of their first index, rows in OID order
//     within their group, each group with its own number of rows, and there
//     is no limit to the number of groups.
//
// A plain value, owned by whoever asked for it; pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "schema/oid_array.h"
#include "snmp/value_list.h"

namespace orvalink {

struct RowGroup {
  // The first index its rows share; none for a group of a table with one
  // index entry, or one opened by instances of a single sub-identifier.
  std::optional<uint32_t> firstIndex;
  // The instances of its rows, in OID order; never empty.
  std::vector<OidArray> rows;
};

struct TableRows {
  std::vector<RowGroup> groups;

  // The rows of all groups.
  size_t RowCount() const;
};

// How a table's instances form groups: by their first index, or all in one
// (a table whose definition names exactly one index entry).
enum class Grouping { kByFirstIndex, kOneGroup };

// The rows of a table whose columns hold the given records: every record
// with an instance, in any of each column's five lists, counts. Columns
// without records give no rows (no groups at all). Throws std::bad_alloc
// when memory runs out.
TableRows GroupRows(std::span<const ValueLists* const> columns, Grouping grouping);

}  // namespace orvalink

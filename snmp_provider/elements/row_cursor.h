// RowCursor: the rows of a collection's table and where the collection
// stands in them. The collection owns it and shares it with the scalars of
// its row, which may outlive the collection.
//
// The rows come from the row's column scalars: each registers its value lists
// when it is built and withdraws them when it goes, and says when a read of
// its own completed. The rows are grouped from every registered column
// (snmp/table_rows.h) the first time they are asked for after such a read,
// so the read of a whole table groups once, after its last column, and a host
// that reads the columns one by one sees the rows of all of them. Before the
// first read the table has one group of one row that stands for no
// instance.
//
// The cursor moves as the collection's iterator does: a group marker before
// each group when there are several, the rows of each group, its own number
// of them, and VT_EMPTY at a group's end. Host's apartment thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "schema/oid_array.h"
#include "snmp/table_rows.h"
#include "snmp/value_list.h"

namespace orvalink {

class RowCursor {
 public:
  explicit RowCursor(Grouping grouping) noexcept;
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // lists: a column scalar's value lists, which must stay valid until
  // RemoveColumn. A column that cannot be added for want of memory gives
  // the table no rows.
  void AddColumn(const ValueLists* lists) noexcept;
  void RemoveColumn(const ValueLists* lists) noexcept;
  // A column's GetValue completed: its records may have changed.
  void ColumnRead() noexcept { stale_ = true; }

  // The table's rows as of the latest column reads, grouped now if a read
  // completed since they last were. Valid until the next call of a
  // non-const member.
  const TableRows& Rows() noexcept;
  // The rows in all groups.
  int32_t RowCount() noexcept;

  // What one step of the iterator hands out.
  enum class Step { kGroupMarker, kRow, kEnd };

  // One step on. With several groups each group begins with its marker,
  // while which the group's first row is current; a group's end gives kEnd
  // and readies the next group's marker; a single group starts again after
  // its kEnd; after the last group every step gives kEnd.
  Step Next() noexcept;
  // Stands on row n counted over the rows of all groups in order (the next
  // Next moves one row on from it); past the last row, past the end of the
  // last group.
  void Skip(uint32_t n) noexcept;
  // Back before the first group.
  void Reset() noexcept;

  // The instance of the row the cursor stands on, or null when it stands on
  // none: before a group's first row, past its end, and on the one row of a
  // table not read yet.
  const OidArray* CurrentInstance() noexcept;

 private:
  // The group the cursor is in (0 before the first marker), and its rows;
  // none past the last group.
  const RowGroup* CurrentGroup() noexcept;
  int32_t LastGroup() noexcept { return static_cast<int32_t>(Rows().groups.size()) - 1; }

  const Grouping grouping_;
  std::vector<const ValueLists*> columns_;
  bool columnMissing_ = false;  // a column could not be added
  TableRows rows_;
  bool stale_ = false;

  // Position of the current row in the current group; -1 is before its
  // first row.
  int32_t rowPosition_ = -1;
  // The current group; -1 before the first group marker, read as 0.
  int32_t groupIndex_ = -1;
  // The collection has been handed out as the marker of the current group.
  bool groupMarked_ = false;
};

}  // namespace orvalink

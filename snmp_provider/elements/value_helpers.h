// The small value-list operations the element objects share: emptying the
// value lists and choosing the record an element (or its collection's row
// cursor) addresses. Text conversions and DateAndTime dates are below, in
// snmp/ansi_text.h and snmp/date_and_time.h.
//
// Results are owned by the caller; nothing is kept between calls. All run on
// the calling element's thread and touch only what they are given.
#pragma once

#include <cstdint>

#include "elements/row_cursor.h"
#include "snmp/value_list.h"

namespace orvalink {

// Empties the five lists: every record is unmarked and its value cleared
// with VariantClear, in order, then the list is emptied. A list keeps its
// storage.
void ClearLists(ValueLists* lists);

// The record a value operation addresses.
struct RecordPosition {
  int32_t listIndex = 0;  // zero-based: 0 is value list 1
  int32_t position = 0;
};

// Position 0 of value list 1 without a cursor (null); otherwise the cursor's
// list (-1 read as 0) and row position. The result may lie outside the lists
// (a cursor before the first row); FindRecord tells.
RecordPosition SelectRecord(const ValueLists& lists, const RowCursor* cursor);

// The record at where, or null when the lists hold none there (including a
// list index outside 0 to 4 or a negative position).
ValueRecord* FindRecord(ValueLists& lists, RecordPosition where);
const ValueRecord* FindRecord(const ValueLists& lists, RecordPosition where);

}  // namespace orvalink

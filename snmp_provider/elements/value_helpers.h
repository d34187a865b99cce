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

// The record a value operation of an element addresses: without a cursor
// (null) position 0 of value list 1; for a scalar of a collection's row the
// record of the row the cursor stands on, found by its instance in list 1.
// Null when there is none: an empty list, a cursor on no row, a column that
// lacks the row.
const ValueRecord* AddressedRecord(const ValueLists& lists, RowCursor* cursor);
ValueRecord* AddressedRecord(ValueLists& lists, RowCursor* cursor);

}  // namespace orvalink

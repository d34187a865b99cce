// RowCursor: where a collection stands in the rows its column walks
// gathered. The collection owns it; the scalars of its row read it to address
// the current record (SelectRecord) and write lastRow and lastList when their
// operation completes. Used on the host's thread only.
#pragma once

#include <cstdint>

namespace orvalink {

struct RowCursor {
  // Position of the current row in the current value list; -1 is before the
  // first row.
  int32_t rowPosition = -1;
  // Records in value list 1 minus 1, of the longest column: each row scalar
  // widens it when its operation completes.
  int32_t lastRow = 0;
  // Zero-based index of the current value list; -1 before the first group
  // marker, read as 0.
  int32_t listIndex = -1;
  // Index of the last of the leading value lists with storage, of the
  // column with the most: each row scalar widens it when it completes.
  int32_t lastList = 0;
  // The collection has been handed out as the marker of the current list.
  uint8_t listMarked = 0;
};

}  // namespace orvalink

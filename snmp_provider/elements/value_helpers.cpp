// The value-list helpers of the element objects.
#include "elements/value_helpers.h"

namespace orvalink {

void ClearLists(ValueLists* lists) {
  for (ValueList& list : *lists) {
    for (ValueRecord& record : list) {
      record.modified = 0;
      VariantClear(&record.value);
    }
    list.clear();
  }
}

const ValueRecord* AddressedRecord(const ValueLists& lists, RowCursor* cursor) {
  const ValueList& first = lists[0];
  if (cursor == nullptr) return first.empty() ? nullptr : &first[0];
  const OidArray* instance = cursor->CurrentInstance();
  // Matched by instance, not position, because a column may lack rows: where rows are 1.1, 1.2,
  // 1.3 and a column holds only 1.1 and 1.3, the third row is its second record.
  return instance != nullptr ? FindInstance(first, *instance) : nullptr;
}

ValueRecord* AddressedRecord(ValueLists& lists, RowCursor* cursor) {
  // The cast to const selects the overload above; without it this function would call itself
  // endlessly. Const can be dropped from the result because the record lies in the caller's
  // non-const lists.
  return const_cast<ValueRecord*>(AddressedRecord(static_cast<const ValueLists&>(lists), cursor));
}

}  // namespace orvalink

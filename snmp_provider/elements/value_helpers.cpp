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

RecordPosition SelectRecord(const ValueLists& lists, const RowCursor* cursor) {
  if (cursor == nullptr) return RecordPosition{};
  return RecordPosition{cursor->listIndex == -1 ? 0 : cursor->listIndex, cursor->rowPosition};
}

const ValueRecord* FindRecord(const ValueLists& lists, RecordPosition where) {
  if (where.listIndex < 0 || where.listIndex >= kValueListCount || where.position < 0) {
    return nullptr;
  }
  const ValueList& list = lists[static_cast<size_t>(where.listIndex)];
  if (static_cast<size_t>(where.position) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(where.position)];
}

ValueRecord* FindRecord(ValueLists& lists, RecordPosition where) {
  return const_cast<ValueRecord*>(FindRecord(static_cast<const ValueLists&>(lists), where));
}

}  // namespace orvalink

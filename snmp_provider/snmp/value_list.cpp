// Instances in value lists; see value_list.h.
#include "snmp/value_list.h"

#include <algorithm>

namespace orvalink {

// Compares sub-identifiers as unsigned numbers, so 1.999 comes before 1.1000. Equal instances give
// false both ways, as std::sort and std::lower_bound require.
bool InstanceBefore(const OidArray& a, const OidArray& b) noexcept {
  const uint32_t* first = a.components();
  const uint32_t* second = b.components();
  return std::lexicographical_compare(first, first + a.count(), second, second + b.count());
}

size_t InstancePlace(const ValueList& list, const OidArray& instance) noexcept {
  auto place = std::lower_bound(list.begin(), list.end(), instance,
                                [](const ValueRecord& record, const OidArray& wanted) {
                                  return InstanceBefore(record.instance, wanted);
                                });
  return static_cast<size_t>(place - list.begin());
}

const ValueRecord* FindInstance(const ValueList& list, const OidArray& instance) noexcept {
  const size_t place = InstancePlace(list, instance);
  // The place found may hold a later instance or be the end, so both are checked, the end first.
  if (place == list.size() || !OidsEqual(list[place].instance, instance)) return nullptr;
  return &list[place];
}

ValueRecord* FindInstance(ValueList& list, const OidArray& instance) noexcept {
  // The cast to const picks the other overload; without it this function would call itself without
  // end.
  return const_cast<ValueRecord*>(FindInstance(static_cast<const ValueList&>(list), instance));
}

}  // namespace orvalink

// Rows and groups of a table from its columns' records; see table_rows.h.
#include "snmp/table_rows.h"

#include <algorithm>

namespace orvalink {

// Adds up the groups because each has its own number of rows; a table without groups gives 0.
size_t TableRows::RowCount() const {
  size_t count = 0;
  for (const RowGroup& group : groups) count += group.rows.size();
  return count;
}

TableRows GroupRows(std::span<const ValueLists* const> columns, Grouping grouping) {
  // Every instance any column returned, once, in OID order.
  std::vector<const OidArray*> instances;
  for (const ValueLists* lists : columns) {
    for (const ValueList& list : *lists) {
      for (const ValueRecord& record : list) {
        if (record.HasInstance()) instances.push_back(&record.instance);
      }
    }
  }
  // Sorting brings equal instances side by side, which the std::unique below needs to drop them.
  // The pointers lead into the columns' records, so those must stay unchanged until the rows are
  // copied out.
  std::sort(instances.begin(), instances.end(),
            [](const OidArray* a, const OidArray* b) { return InstanceBefore(*a, *b); });
  instances.erase(
      std::unique(instances.begin(), instances.end(),
                  [](const OidArray* a, const OidArray* b) { return OidsEqual(*a, *b); }),
      instances.end());

  TableRows table;
  for (const OidArray* instance : instances) {
    const bool opensGroups = grouping == Grouping::kByFirstIndex && instance->count() > 1;
    // Taken anew for each instance, since adding a group may move the vector's storage.
    RowGroup* open = table.groups.empty() ? nullptr : &table.groups.back();
    if (opensGroups) {
      const uint32_t first = (*instance)[0];
      // This branch must come first: the next one dereferences firstIndex. With 2, 3.1, 3.2 the 2
      // opens a group without a key, 3.1 gives it the key 3, and 3.2 joins it.
      if (open != nullptr && !open->firstIndex) {
        open->firstIndex = first;  // the group so far held single sub-identifiers only
      } else if (open == nullptr || *open->firstIndex != first) {
        open = &table.groups.emplace_back();
        open->firstIndex = first;
      }
    } else if (open == nullptr) {
      open = &table.groups.emplace_back();
    }
    open->rows.push_back(*instance);
  }
  return table;
}

}  // namespace orvalink

// TreeReading: what a host sees after one whole read of an element tree:
// one GetValue on the top composite (or on each scalar and each table's
// column alone, one element at a time), then every scalar's value and
// state, and each table's cells as its iterator steps through its rows. Two
// readings of trees from the same map files line up element by element, so
// a read under faults can be held against a clean one, and one read as a
// whole against one element at a time.
//
// The tree belongs to the calling thread for the whole read; the functions
// keep no state and may run on several threads at once, each with a tree of
// its own.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"

namespace module_test {

struct ScalarReading {
  INT id = 0;
  std::string value;  // the VARIANT as text, its type first ("I4 7", "BSTR x", "EMPTY")
  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
};

struct TableReading {
  INT id = 0;
  INT rowCount = -1;
  std::vector<ScalarReading> columns;  // each column's state; no value
  // One entry per step of the table's iterator: what Next handed out
  // ("row", "marker", "EMPTY"), then each column's value there.
  std::vector<std::vector<std::string>> steps;
};

struct TreeReading {
  HRESULT getValue = E_FAIL;
  size_t completes = 0;  // Complete calls the top's callback received
  // The id of the element each Complete the host received named, in order.
  std::vector<INT> completed;
  size_t scalarCount = 0;  // scalars in the tree, a table's columns counted once
  DSE_ELEMENT_STATE topState = DSE_ELEMENT_OP_IN_PROGRESS;
  // What the elements read say they sent and received (IDSE_ELEMENT_INFO):
  // the top composite's for a whole read, the sum of the scalars' one
  // element at a time; requests -1 when an element keeps no counts.
  DSE_ELEMENT_EXCHANGE exchanges{};
  std::vector<ScalarReading> scalars;  // outside tables, in tree order
  std::vector<TableReading> tables;    // in tree order
};

// Gives the tree below schema's top composite settingsParent (not owned; it
// must outlive the tree) and reads it whole. A tree without a top composite
// gives a reading with getValue E_FAIL and nothing else.
TreeReading ReadWholeTree(IDSE_EP_ITERATOR* schema, IDSE_ELEMENT* settingsParent);

// The same read with one GetValue on each scalar outside tables and on each
// table's column, in tree order, each alone; completes counts the Complete
// calls that named the element read, one per GetValue when all is well.
TreeReading ReadElementByElement(IDSE_EP_ITERATOR* schema, IDSE_ELEMENT* settingsParent);

// The places where read differs from clean without an error state to say
// so, one line each: a scalar's value while its state is
// DSE_ELEMENT_NO_ERROR, a table's cell while its column's state is, or a
// table of other length while none of its columns reports an error. Empty
// when every difference is accounted for. REQUIRES: both from trees of the
// same map files.
std::vector<std::string> UnexplainedDifferences(const TreeReading& clean, const TreeReading& read);

// The places where read differs from clean at all, states included; the
// values of the elements in ignored (ids) aside.
std::vector<std::string> Differences(const TreeReading& clean, const TreeReading& read,
                                     const std::set<INT>& ignored = {});

}  // namespace module_test

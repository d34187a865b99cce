// TreeReading; see tree_reading.h.
#include "module/tree_reading.h"

#include <cstdio>
#include <optional>

#include "host/completion_callback.h"
#include "host/element_info.h"
#include "host/element_walk.h"
#include "host/variant.h"
#include "platform/com_ptr.h"

namespace module_test {

namespace {

using platform::ComPtr;

// The tree's scalars and tables as found before the read.
struct TableShape {
  // A null collection makes ReadTable return its defaults: rowCount -1 and no steps.
  ComPtr<IDSE_COLLECTION> collection;
  // The scalars below the row element. The same objects serve every row: ReadTable moves the
  // cursor and asks these pointers again.
  std::vector<ComPtr<IDSE_SCALAR>> columns;
};
// Collect fills both lists in tree order, the order in which Compare later pairs two readings by
// index.
struct TreeShape {
  std::vector<ComPtr<IDSE_SCALAR>> scalars;
  std::vector<TableShape> tables;
};

// The pointer passed in is only borrowed. The result may be null, which Reading and ValueText both
// allow for.
template <class T>
ComPtr<T> Ask(IDSE_ELEMENT* element, REFIID iid) {
  return ComPtr<IDSE_ELEMENT>::Retain(element).As<T>(iid);
}

// Gives -1 when the getter leaves id unwritten, since its HRESULT is not looked at.
INT IdOf(IDSE_ELEMENT* element) {
  INT id = -1;
  element->get_ElementId(&id);
  return id;
}

// Calls visit with each element below a composite or collection, in order.
template <class Visit>
void ForEachChild(IDSE_ELEMENT* element, Visit visit) {
  ComPtr<IDSE_EP_ITERATOR> iterator = host::IteratorOf(element);
  if (!iterator) return;
  // The whole list is fetched before the first visit and lives until the loop ends, so a visit may
  // recurse into other iterators.
  for (const ComPtr<IDSE_ELEMENT>& child : host::AllElements(iterator.get())) visit(child.get());
  // Rewinds the cursor so that the next walk starts at the first child again.
  iterator->Reset();
}

// Declared ahead because CollectTable flattens its row with it.
void CollectScalars(IDSE_ELEMENT* element, std::vector<ComPtr<IDSE_SCALAR>>* scalars);

void CollectTable(IDSE_ELEMENT* element, TreeShape* shape) {
  TableShape table;
  table.collection = Ask<IDSE_COLLECTION>(element, IID_IDSE_COLLECTION);
  // Before any read the cursor offers the row element once.
  ComPtr<IDSE_EP_ITERATOR> iterator = host::IteratorOf(element);
  if (iterator) {
    // Only the first element matters here. Unless it is a composite, the table is kept without
    // columns.
    std::vector<ComPtr<IDSE_ELEMENT>> row = host::AllElements(iterator.get());
    iterator->Reset();
    if (!row.empty() && host::TypeOf(row.front().get()) == DSE_COMPOSITE) {
      CollectScalars(row.front().get(), &table.columns);
    }
  }
  // Added even without columns, so that a table keeps its place in the list.
  shape->tables.push_back(std::move(table));
}

// Flattens nested groups into one list, depth first. An element that reports no type is walked
// like a group here, whereas Collect takes it for a scalar.
void CollectScalars(IDSE_ELEMENT* element, std::vector<ComPtr<IDSE_SCALAR>>* scalars) {
  if (host::TypeOf(element) == DSE_SCALAR) {
    scalars->push_back(Ask<IDSE_SCALAR>(element, IID_IDSE_SCALAR));
    return;
  }
  ForEachChild(element, [&](IDSE_ELEMENT* child) { CollectScalars(child, scalars); });
}

void Collect(IDSE_ELEMENT* element, TreeShape* shape) {
  switch (host::TypeOf(element).value_or(DSE_SCALAR)) {
    case DSE_SCALAR: shape->scalars.push_back(Ask<IDSE_SCALAR>(element, IID_IDSE_SCALAR)); return;
    case DSE_COLLECTION: CollectTable(element, shape); return;
    case DSE_COMPOSITE: break;
  }
  // Only composites get here. Their children land in the same shape, so nesting leaves no trace in
  // the lists.
  ForEachChild(element, [&](IDSE_ELEMENT* child) { Collect(child, shape); });
}

// The type is part of the text, so that a 7 read as VT_I4 ("I4 7") differs from one read as VT_UI4
// ("UI4 7").
std::string ValueText(IDSE_SCALAR* scalar) {
  host::Variant value;
  if (scalar == nullptr || FAILED(scalar->get_ElementValue(value.get()))) return "FAILED";
  const VARIANT& v = *value.get();
  char number[64];
  switch (V_VT(&v)) {
    case VT_EMPTY: return "EMPTY";
    case VT_I4: return "I4 " + std::to_string(V_I4(&v));
    case VT_UI4: return "UI4 " + std::to_string(V_UI4(&v));
    case VT_I8: return "I8 " + std::to_string(V_I8(&v));
    case VT_UI8: return "UI8 " + std::to_string(V_UI8(&v));
    case VT_BSTR: return "BSTR " + value.AsText().value_or("");
    // The date counts days, so nine decimals resolve less than a tenth of a millisecond. snprintf
    // cuts at the buffer's size.
    case VT_DATE: std::snprintf(number, sizeof number, "DATE %.9f", V_DATE(&v)); return number;
    // Other types give only their number: two VT_R8 values both read "VT 5", whatever they hold.
    default: return "VT " + std::to_string(V_VT(&v));
  }
}

// A null scalar gives the defaults: id 0, no value, state DSE_ELEMENT_OP_IN_PROGRESS. Columns are
// read without a value because theirs changes from row to row.
ScalarReading Reading(IDSE_SCALAR* scalar, bool withValue) {
  ScalarReading reading;
  if (scalar == nullptr) return reading;
  reading.id = IdOf(scalar);
  scalar->get_ElementState(&reading.state);
  if (withValue) reading.value = ValueText(scalar);
  return reading;
}

TableReading ReadTable(const TableShape& shape) {
  TableReading table;
  if (!shape.collection) return table;
  table.id = IdOf(shape.collection.get());
  shape.collection->get_ElementRowCount(&table.rowCount);
  for (const ComPtr<IDSE_SCALAR>& column : shape.columns) {
    table.columns.push_back(Reading(column.get(), false));
  }
  ComPtr<IDSE_EP_ITERATOR> iterator;
  if (FAILED(shape.collection->get_ElementIterator(iterator.put())) || !iterator) return table;
  // A fixed number of steps from the row count: the same for two readings
  // of equal tables, whatever the cursor does at a group's end.
  const int steps = (table.rowCount < 0 ? 0 : table.rowCount) + 8;
  // An item holding this very pointer is the table itself, written as "marker"; another object is
  // written as "row". As for the steps, 3 rows give 11 and a rowCount of -1 gives 8.
  auto* self = static_cast<IUnknown*>(shape.collection.get());
  iterator->Reset();
  for (int step = 0; step < steps; ++step) {
    host::Variant item;
    // The result is not needed: whatever is not VT_UNKNOWN afterwards is written as "EMPTY".
    iterator->Next(1, item.put(), nullptr);
    std::vector<std::string> cells;
    // Entry 0 is what Next gave, so column c stands at c + 1; Compare relies on this layout.
    cells.push_back(item.vt() != VT_UNKNOWN    ? "EMPTY"
                    : item.AsUnknown() == self ? "marker"
                                               : "row");
    // Asked after Next, because a column's value follows the cursor.
    for (const ComPtr<IDSE_SCALAR>& column : shape.columns)
      cells.push_back(ValueText(column.get()));
    table.steps.push_back(std::move(cells));
  }
  iterator->Reset();
  return table;
}

// An operation still in progress is not a failure, so it does not excuse a wrong value in
// UnexplainedDifferences.
bool Failed(DSE_ELEMENT_STATE state) {
  return state != DSE_ELEMENT_NO_ERROR && state != DSE_ELEMENT_OP_IN_PROGRESS;
}

std::string Where(INT id) { return "element " + std::to_string(id); }

// Both comparisons: every difference, or (onlyUnexplained) those without an
// error state on the element that would account for them; the values of
// the elements in ignored aside.
std::vector<std::string> Compare(const TreeReading& clean, const TreeReading& read,
                                 bool onlyUnexplained, const std::set<INT>& ignored) {
  std::vector<std::string> found;
  // Elements are paired by index, which means nothing once the lists differ in length, so the
  // comparison ends here.
  if (clean.scalars.size() != read.scalars.size() || clean.tables.size() != read.tables.size()) {
    found.push_back("the trees differ in shape: " + std::to_string(read.scalarCount) +
                    " scalars against " + std::to_string(clean.scalarCount));
    return found;
  }
  for (size_t i = 0; i < clean.scalars.size(); ++i) {
    const ScalarReading& want = clean.scalars[i];
    const ScalarReading& got = read.scalars[i];
    // Say clean has "I4 7" and read has "EMPTY" with an error state: Differences reports it,
    // UnexplainedDifferences does not.
    if (got.value != want.value && !(onlyUnexplained && Failed(got.state)) &&
        ignored.count(got.id) == 0) {
      found.push_back(Where(got.id) + " reads \"" + got.value + "\", not \"" + want.value +
                      "\", in state " + std::to_string(got.state));
    } else if (!onlyUnexplained && got.state != want.state) {
      // Reached for ignored elements too: only their values are set aside, not their states.
      found.push_back(Where(got.id) + " is in state " + std::to_string(got.state));
    }
  }
  for (size_t t = 0; t < clean.tables.size(); ++t) {
    const TableReading& want = clean.tables[t];
    const TableReading& got = read.tables[t];
    // The row count belongs to no single column, so an error on one of them is enough to explain
    // another length.
    bool anyFailed = false;
    for (const ScalarReading& column : got.columns) anyFailed = anyFailed || Failed(column.state);
    // Step counts stand in for row counts here: 3 rows against 4 are 11 steps against 12.
    if (got.steps.size() != want.steps.size() && !(onlyUnexplained && anyFailed)) {
      found.push_back("table " + std::to_string(got.id) + " has " + std::to_string(got.rowCount) +
                      " rows, not " + std::to_string(want.rowCount));
    }
    for (size_t c = 0; c < got.columns.size() && c < want.columns.size(); ++c) {
      const ScalarReading& column = got.columns[c];
      if (!onlyUnexplained && column.state != want.columns[c].state) {
        found.push_back(Where(column.id) + " is in state " + std::to_string(column.state));
      }
      // Tables of different length are still compared over the steps they share.
      for (size_t s = 0; s < got.steps.size() && s < want.steps.size(); ++s) {
        const std::string& cell = got.steps[s][c + 1];
        if (cell == want.steps[s][c + 1] || (onlyUnexplained && Failed(column.state)) ||
            ignored.count(column.id) > 0) {
          continue;
        }
        found.push_back(Where(column.id) + " step " + std::to_string(s) + " reads \"" + cell +
                        "\", not \"" + want.steps[s][c + 1] + "\", in state " +
                        std::to_string(column.state));
        break;  // one line per column
      }
    }
  }
  return found;
}

// Adds one element's counts to *total; none makes total's requests -1.
void Add(const std::optional<DSE_ELEMENT_EXCHANGE>& one, DSE_ELEMENT_EXCHANGE* total) {
  // Once requests is -1 it stays so: counts of 2, none and 3 give 2, then -1, then -1 again.
  if (!one || total->requests < 0) {
    total->requests = -1;
    return;
  }
  total->requests += one->requests;
  total->repliesUsed += one->repliesUsed;
  total->repliesMalformed += one->repliesMalformed;
  total->repliesWrongId += one->repliesWrongId;
  total->repliesWrongObjects += one->repliesWrongObjects;
}

// Reads the tree below schema's top composite: the whole of it with one
// GetValue on the top, or each scalar and column alone.
TreeReading ReadTree(IDSE_EP_ITERATOR* schema, IDSE_ELEMENT* settingsParent, bool whole) {
  TreeReading reading;
  if (schema == nullptr) return reading;
  ComPtr<IDSE_COMPOSITE> top =
      ComPtr<IDSE_EP_ITERATOR>::Retain(schema).As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  if (!top) return reading;
  TreeShape shape;
  // Must come before GetValue, while the cursors still offer the row element from which the
  // columns are taken.
  Collect(top.get(), &shape);
  reading.scalarCount = shape.scalars.size();
  for (const TableShape& table : shape.tables) reading.scalarCount += table.columns.size();

  // After a failure here the reading holds scalarCount and otherwise its defaults, getValue E_FAIL
  // among them.
  if (FAILED(top->SetParent(settingsParent))) return reading;
  if (whole) {
    host::CompletionCallback callback;
    reading.getValue = top->GetValue(&callback);
    reading.completes = callback.count();
    for (IDSE_ELEMENT* element : callback.completed()) reading.completed.push_back(IdOf(element));
    Add(host::ExchangeOf(top.get()), &reading.exchanges);
  } else {
    // Starts as success; one failing scalar turns it to E_FAIL for good, but the rest are still
    // read.
    reading.getValue = S_OK;
    auto readAlone = [&](IDSE_SCALAR* scalar) {
      host::CompletionCallback callback;
      if (FAILED(scalar->GetValue(&callback))) reading.getValue = E_FAIL;
      // Counts only a scalar completed exactly once and by its own name, so completes equals
      // scalarCount when all goes well.
      if (callback.count() == 1 && callback.last() == static_cast<IDSE_ELEMENT*>(scalar)) {
        ++reading.completes;
      }
      for (IDSE_ELEMENT* element : callback.completed()) reading.completed.push_back(IdOf(element));
      Add(host::ExchangeOf(scalar), &reading.exchanges);
    };
    for (const ComPtr<IDSE_SCALAR>& scalar : shape.scalars) readAlone(scalar.get());
    for (const TableShape& table : shape.tables) {
      for (const ComPtr<IDSE_SCALAR>& column : table.columns) readAlone(column.get());
    }
  }
  top->get_ElementState(&reading.topState);
  // Values are fetched after the last GetValue in both modes, so the two kinds of reading can be
  // compared.
  for (const ComPtr<IDSE_SCALAR>& scalar : shape.scalars) {
    reading.scalars.push_back(Reading(scalar.get(), true));
  }
  for (const TableShape& table : shape.tables) reading.tables.push_back(ReadTable(table));
  return reading;
}

}  // namespace

TreeReading ReadWholeTree(IDSE_EP_ITERATOR* schema, IDSE_ELEMENT* settingsParent) {
  return ReadTree(schema, settingsParent, true);
}

TreeReading ReadElementByElement(IDSE_EP_ITERATOR* schema, IDSE_ELEMENT* settingsParent) {
  return ReadTree(schema, settingsParent, false);
}

// Passes no ignored ids: an error state is the only excuse accepted.
std::vector<std::string> UnexplainedDifferences(const TreeReading& clean, const TreeReading& read) {
  return Compare(clean, read, true, {});
}

// Error states excuse nothing here; only the values of ignored ids are left out.
std::vector<std::string> Differences(const TreeReading& clean, const TreeReading& read,
                                     const std::set<INT>& ignored) {
  return Compare(clean, read, false, ignored);
}

}  // namespace module_test

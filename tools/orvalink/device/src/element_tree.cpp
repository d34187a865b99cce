#include "device/element_tree.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "host/completion_callback.h"
#include "host/element_info.h"
#include "host/variant.h"

namespace orvalink::cli {
namespace {

// Bounds a walk over an iterator, whatever an element answers.
constexpr size_t kMaxChildren = 100000;

// A node for the element an iterator handed out (VT_UNKNOWN holding its
// primary interface), typed by the interface it answers.
bool NodeFromUnknown(IUnknown* unknown, ElementNode* node) {
  if (unknown == nullptr) return false;
  void* raw = nullptr;
  if (SUCCEEDED(unknown->QueryInterface(IID_IDSE_SCALAR, &raw)) && raw != nullptr) {
    node->type = DSE_SCALAR;
    node->scalar.attach(static_cast<IDSE_SCALAR*>(raw));
  } else if (SUCCEEDED(unknown->QueryInterface(IID_IDSE_COMPOSITE, &raw)) && raw != nullptr) {
    node->type = DSE_COMPOSITE;
    node->composite.attach(static_cast<IDSE_COMPOSITE*>(raw));
  } else if (SUCCEEDED(unknown->QueryInterface(IID_IDSE_COLLECTION, &raw)) && raw != nullptr) {
    node->type = DSE_COLLECTION;
    node->collection.attach(static_cast<IDSE_COLLECTION*>(raw));
  } else {
    return false;
  }
  INT id = 0;
  node->element()->get_ElementId(&id);
  node->id = id;
  // What the element says of itself; an element of other origin has only
  // its id.
  if (std::optional<host::ElementInfo> info = host::InfoOf(unknown)) {
    node->name = info->name;
    node->oid = info->oid;
    node->syntax = info->syntax;
    node->access = info->access;
  }
  if (node->name.empty()) node->name = "element " + std::to_string(id);
  return true;
}

void BuildChildren(ElementNode* node);

// A table's columns: the scalars of its row element, depth first.
void CollectColumns(ElementNode&& row, std::vector<ElementNode>* columns) {
  if (row.type == DSE_SCALAR) {
    columns->push_back(std::move(row));
  } else if (row.type == DSE_COMPOSITE) {
    for (ElementNode& child : row.children) CollectColumns(std::move(child), columns);
  }
}

void BuildTable(ElementNode* node) {
  platform::ComPtr<IDSE_EP_ITERATOR> iterator;
  if (FAILED(node->collection->get_ElementIterator(iterator.put())) || !iterator) return;
  // Before any read the cursor offers the row element once.
  iterator->Reset();
  host::Variant item;
  iterator->Next(1, item.put(), nullptr);
  iterator->Reset();
  ElementNode row;
  if (!NodeFromUnknown(item.AsUnknown(), &row)) return;
  if (row.type == DSE_COLLECTION) {
    node->rowIsTable = true;
    return;
  }
  BuildChildren(&row);
  CollectColumns(std::move(row), &node->children);
}

void BuildChildren(ElementNode* node) {
  if (node->type == DSE_COLLECTION) {
    BuildTable(node);
    return;
  }
  if (node->type != DSE_COMPOSITE) return;
  platform::ComPtr<IDSE_EP_ITERATOR> iterator;
  if (FAILED(node->composite->get_ElementIterator(iterator.put())) || !iterator) return;
  iterator->Reset();
  for (size_t i = 0; i < kMaxChildren; ++i) {
    host::Variant item;
    iterator->Next(1, item.put(), nullptr);
    if (item.vt() != VT_UNKNOWN) break;
    ElementNode child;
    if (!NodeFromUnknown(item.AsUnknown(), &child)) continue;
    BuildChildren(&child);
    node->children.push_back(std::move(child));
  }
  iterator->Reset();
}

Value ReadCell(IDSE_SCALAR* scalar, int32_t syntax) {
  host::Variant value;
  scalar->get_ElementValue(value.get());
  return ValueFromVariant(*value.get(), syntax);
}

}  // namespace

IDSE_ELEMENT* ElementNode::element() const {
  if (scalar) return scalar.get();
  if (composite) return composite.get();
  return collection.get();
}

bool BuildElementTree(IDSE_EP_ITERATOR* schema, ElementNode* root, std::string* error) {
  void* raw = nullptr;
  if (schema == nullptr || FAILED(schema->QueryInterface(IID_IDSE_COMPOSITE, &raw)) ||
      raw == nullptr) {
    *error = "the provider's schema has no top element";
    return false;
  }
  *root = ElementNode();
  platform::ComPtr<IUnknown> top =
      platform::ComPtr<IUnknown>::Adopt(static_cast<IDSE_COMPOSITE*>(raw));
  if (!NodeFromUnknown(top.get(), root)) {
    *error = "the provider's top element is no composite";
    return false;
  }
  BuildChildren(root);
  return true;
}

ElementNode* FindNode(ElementNode& root, INT id, ElementNode** table) {
  if (root.id == id) {
    if (table != nullptr) *table = nullptr;
    return &root;
  }
  for (ElementNode& child : root.children) {
    if (root.type == DSE_COLLECTION) {
      if (child.id == id) {
        if (table != nullptr) *table = &root;
        return &child;
      }
      continue;
    }
    if (ElementNode* found = FindNode(child, id, table)) return found;
  }
  return nullptr;
}

namespace {

ElementNode* FindByName(ElementNode& node, const std::string& name, ElementNode* table,
                        ElementNode** tableOut) {
  if (node.name == name) {
    *tableOut = table;
    return &node;
  }
  for (ElementNode& child : node.children) {
    if (ElementNode* found =
            FindByName(child, name, node.type == DSE_COLLECTION ? &node : nullptr, tableOut)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

ElementNode* FindNamedNode(ElementNode& root, const std::string& element, ElementNode** table,
                           std::string* error) {
  ElementNode* ignored = nullptr;
  ElementNode** tableOut = table != nullptr ? table : &ignored;
  *tableOut = nullptr;
  if (!element.empty() && element[0] >= '0' && element[0] <= '9') {
    INT id = static_cast<INT>(std::strtol(element.c_str(), nullptr, 10));
    if (ElementNode* node = FindNode(root, id, tableOut)) return node;
    *error = "no element with id " + element;
    return nullptr;
  }
  if (ElementNode* node = FindByName(root, element, nullptr, tableOut)) return node;
  *error = "no element named \"" + element + "\"; `orvalink schema` lists them";
  return nullptr;
}

ElementNode* FirstScalar(ElementNode& node) {
  if (node.type == DSE_SCALAR) return &node;
  if (node.type != DSE_COMPOSITE) return nullptr;
  for (ElementNode& child : node.children) {
    if (ElementNode* found = FirstScalar(child)) return found;
  }
  return nullptr;
}

size_t CountScalars(const ElementNode& node) {
  if (node.type == DSE_SCALAR) return 1;
  size_t count = 0;
  for (const ElementNode& child : node.children) count += CountScalars(child);
  return count;
}

const char* StateName(DSE_ELEMENT_STATE state) {
  switch (state) {
    case DSE_ELEMENT_NO_ERROR: return "ok";
    case DSE_ELEMENT_OP_IN_PROGRESS: return "in progress";
    case DSE_ELEMENT_OPTIMEOUT: return "timeout";
    case DSE_ELEMENT_OP_GEN_ERROR: return "error";
    case DSE_ELEMENT_OP_TRANSPORT_ERROR: return "transport error";
  }
  return "unknown";
}

bool IsNoAnswer(DSE_ELEMENT_STATE state) {
  return state == DSE_ELEMENT_OPTIMEOUT || state == DSE_ELEMENT_OP_TRANSPORT_ERROR;
}

bool TreeReader::Count(DSE_ELEMENT_STATE state, bool gotValue) {
  ++done_;
  if (progress_) progress_(done_, total_);
  if (!IsNoAnswer(state)) {
    answered_ = true;
    unansweredInARow_ = 0;
    return true;
  }
  if (gotValue) {
    // Replies came; only the last exchange went unanswered.
    answered_ = true;
    unansweredInARow_ = 1;
    return true;
  }
  ++unanswered_;
  failure_ = state;
  ++unansweredInARow_;
  return unansweredInARow_ < (answered_ ? kMaxUnansweredInARow : kMaxUnansweredAtFirst);
}

namespace {

// A scalar's state and value after its read.
void TakeScalar(ElementNode* node) {
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  node->scalar->get_ElementState(&state);
  node->state = state;
  node->value = ReadCell(node->scalar.get(), node->syntax);
  node->read = true;
}

bool ScalarsOnly(const ElementNode& node) {
  return !node.children.empty() &&
         std::all_of(node.children.begin(), node.children.end(),
                     [](const ElementNode& child) { return child.type == DSE_SCALAR; });
}

bool HasScalar(const ElementNode& node) {
  return std::any_of(node.children.begin(), node.children.end(),
                     [](const ElementNode& child) { return child.type == DSE_SCALAR; });
}

// Whether Read(node) begins with one scalar read alone: a scalar, a group of
// one scalar, or a group that reads its scalars alone before its groups.
bool BeginsAlone(const ElementNode& node) {
  switch (node.type) {
    case DSE_SCALAR: return true;
    case DSE_COLLECTION: return false;
    case DSE_COMPOSITE:
      if (ScalarsOnly(node)) return node.children.size() == 1;
      if (HasScalar(node)) return true;
      return !node.children.empty() && BeginsAlone(node.children.front());
  }
  return false;
}

}  // namespace

void TreeReader::Tally(IUnknown* element) {
  const std::optional<DSE_ELEMENT_EXCHANGE> seen = host::ExchangeOf(element);
  if (!seen) return;
  exchanges_.requests += seen->requests;
  exchanges_.repliesUsed += seen->repliesUsed;
  exchanges_.repliesMalformed += seen->repliesMalformed;
  exchanges_.repliesWrongId += seen->repliesWrongId;
  exchanges_.repliesWrongObjects += seen->repliesWrongObjects;
  exchanges_.errorStatus = seen->errorStatus;
  exchanges_.errorIndex = seen->errorIndex;
}

bool TreeReader::Probe(const ElementNode& node) {
  if (answered_ || probed_ || probe_ == nullptr || BeginsAlone(node)) return true;
  probed_ = true;
  host::CompletionCallback callback;
  probe_->scalar->GetValue(&callback);
  Tally(probe_->scalar.get());
  TakeScalar(probe_);
  if (!IsNoAnswer(probe_->state) || !probe_->value.empty()) {
    answered_ = true;
    return true;
  }
  // The probe is the first exchange left unanswered; one more ends the read.
  failure_ = probe_->state;
  silent_ = probe_;
  ++unansweredInARow_;
  return unansweredInARow_ < kMaxUnansweredAtFirst;
}

bool TreeReader::ReadScalar(ElementNode* node) {
  host::CompletionCallback callback;
  node->scalar->GetValue(&callback);
  Tally(node->scalar.get());
  TakeScalar(node);
  const bool goOn = Count(node->state, !node->value.empty());
  if (!answered_ && silent_ == nullptr) silent_ = node;
  return goOn;
}

bool TreeReader::ReadTable(ElementNode* node) {
  // One GetValue walks the columns in lockstep.
  host::CompletionCallback callback;
  node->collection->GetValue(&callback);
  Tally(node->collection.get());
  for (size_t c = 0; c < node->children.size(); ++c) {
    ElementNode& column = node->children[c];
    DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
    column.scalar->get_ElementState(&state);
    column.state = state;
    column.read = true;
  }
  for (size_t c = 0; c < node->children.size(); ++c) {
    const DSE_ELEMENT_STATE state = node->children[c].state;
    if (!Count(state, IsNoAnswer(state) && ColumnHasValue(*node, c))) return false;
  }
  ReadRows(node);
  node->read = true;
  return true;
}

bool TreeReader::ReadGroup(ElementNode* node) {
  if (ScalarsOnly(*node) && node->children.size() > 1) {
    // One GetValue on the group: the provider asks for its scalars in
    // shared requests.
    host::CompletionCallback callback;
    node->composite->GetValue(&callback);
    Tally(node->composite.get());
    for (ElementNode& child : node->children) TakeScalar(&child);
    for (ElementNode& child : node->children) {
      const bool goOn = Count(child.state, !child.value.empty());
      if (!answered_ && silent_ == nullptr) silent_ = &child;
      if (!goOn) return false;
    }
  } else {
    // The scalars beside groups read alone whichever comes first: they go
    // first, so that the first read is of one scalar.
    for (bool scalars : {true, false}) {
      for (ElementNode& child : node->children) {
        if ((child.type == DSE_SCALAR) == scalars && !Read(&child)) return false;
      }
    }
  }
  node->read = true;
  return true;
}

bool TreeReader::Read(ElementNode* node) {
  if (!Probe(*node)) return false;
  switch (node->type) {
    case DSE_SCALAR: return ReadScalar(node);
    case DSE_COLLECTION: return ReadTable(node);
    case DSE_COMPOSITE: return ReadGroup(node);
  }
  return true;
}

namespace {

// Moves the table's row cursor over its rows, from the first, and calls
// visit with each row current (its columns read that row's records) until
// visit returns false; then puts the cursor back before the first row.
void ForEachRow(const ElementNode& table, const std::function<bool()>& visit) {
  platform::ComPtr<IDSE_EP_ITERATOR> iterator;
  if (FAILED(table.collection->get_ElementIterator(iterator.put())) || !iterator) return;
  INT rowCount = 0;
  table.collection->get_ElementRowCount(&rowCount);
  // Each row comes once, a group's first one with its marker, and each
  // group ends with VT_EMPTY. The bound keeps a misbehaving cursor from
  // looping.
  const size_t limit = 3 * static_cast<size_t>(rowCount < 0 ? 0 : rowCount) + 3;
  auto* self = static_cast<IUnknown*>(table.collection.get());
  bool grouped = false;
  iterator->Reset();
  for (size_t step = 0; step < limit; ++step) {
    host::Variant item;
    iterator->Next(1, item.put(), nullptr);
    if (item.vt() != VT_UNKNOWN) {
      // The end of a group. Only a table read in groups has another: its
      // marker comes next, or nothing does.
      if (!grouped) break;
      iterator->Next(1, item.put(), nullptr);
      if (item.vt() != VT_UNKNOWN || item.AsUnknown() != self) break;
    }
    if (item.AsUnknown() == self) grouped = true;  // a group's marker: its first row is current
    if (!visit()) break;
  }
  iterator->Reset();
}

}  // namespace

bool ColumnHasValue(const ElementNode& table, size_t column) {
  bool found = false;
  const ElementNode& node = table.children[column];
  ForEachRow(table, [&] {
    found = !ReadCell(node.scalar.get(), node.syntax).empty();
    return !found;
  });
  return found;
}

void ReadRows(ElementNode* table) {
  table->rows.clear();
  table->read = true;
  if (table->children.empty()) return;
  IUnknown* self = table->collection.get();
  ForEachRow(*table, [table, self] {
    // The one row of a table not read yet stands for no instance.
    std::optional<std::string> instance = host::InstanceOf(self);
    if (!instance) return true;
    TableRow row{*instance, {}};
    row.cells.reserve(table->children.size());
    for (const ElementNode& column : table->children) {
      row.cells.push_back(ReadCell(column.scalar.get(), column.syntax));
    }
    table->rows.push_back(std::move(row));
    return true;
  });
  for (size_t c = 0; c < table->children.size(); ++c) {
    ElementNode& column = table->children[c];
    const bool anyValue = std::any_of(table->rows.begin(), table->rows.end(),
                                      [c](const TableRow& row) { return !row.cells[c].empty(); });
    column.unanswered = column.read && IsNoAnswer(column.state) && !anyValue;
  }
}

bool SeekInstance(ElementNode* table, const std::string& instance) {
  auto found = std::find_if(table->rows.begin(), table->rows.end(),
                            [&](const TableRow& row) { return row.instance == instance; });
  if (found == table->rows.end()) return false;
  platform::ComPtr<IDSE_EP_ITERATOR> iterator;
  if (FAILED(table->collection->get_ElementIterator(iterator.put())) || !iterator) return false;
  // Skip counts the rows of the groups in the order ReadRows met them.
  iterator->Skip(static_cast<ULONG>(found - table->rows.begin()));
  return host::InstanceOf(table->collection.get()) == instance;
}

}  // namespace orvalink::cli

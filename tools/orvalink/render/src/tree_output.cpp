#include "render/tree_output.h"

#include <algorithm>
#include <set>

#include "device/schema_names.h"
#include "render/json_document.h"
#include "render/text_layout.h"
#include "render/value_meaning.h"
#include "schema/element_definition.h"

namespace orvalink::cli {
namespace {

constexpr size_t kIndent = 2;

std::string NodeLabel(const ElementNode& node) {
  return EscapeForTerminal(node.name) + " (" + std::to_string(node.id) + ")";
}

void Pad(std::string* line, size_t width, const std::string& cell) {
  *line += cell;
  size_t used = DisplayWidth(cell);
  if (used < width) line->append(width - used, ' ');
}

// A value as text: with its name, its bits' names or its level's meaning
// unless the options say raw. row: the table row the value is a cell of
// (with the table), for a level's capacity; null for a scalar.
std::string ValueText(const Value& value, const ElementNode& element, const ElementNode* table,
                      const std::vector<Value>* row, const TextOptions& options) {
  if (options.raw || options.labels == nullptr || value.empty())
    return ValueCell(value, element.syntax, options.raw);
  if (value.kind == Value::Kind::kNumber && element.syntax == kMapSyntaxInteger) {
    if (const char* capacityOid = CapacityOf(element.oid);
        capacityOid != nullptr && table != nullptr) {
      std::optional<int64_t> capacity;
      for (size_t c = 0; c < table->children.size(); ++c) {
        const Value& cell = (*row)[c];
        if (table->children[c].oid == capacityOid && cell.kind == Value::Kind::kNumber)
          capacity = cell.number;
      }
      return LevelText(value.number, capacity);
    }
    if (std::optional<std::string> special = SpecialCapacity(value.number);
        special && IsCapacity(element.oid)) {
      return std::to_string(value.number) + " (" + *special + ")";
    }
  }
  if (std::optional<std::vector<std::string>> bits =
          BitNames(*options.labels, element.oid, element.syntax, value)) {
    if (bits->empty()) return "none";
    std::string text;
    for (const std::string& name : *bits)
      text += (text.empty() ? "" : ", ") + EscapeForTerminal(name);
    return text;
  }
  std::string text = ValueCell(value, element.syntax);
  if (std::optional<std::string> label =
          ValueLabel(*options.labels, element.oid, element.syntax, value)) {
    text += " (" + EscapeForTerminal(*label) + ")";
  }
  return text;
}

std::string ScalarText(const ElementNode& node, const TextOptions& options) {
  if (!node.read) return "(not read)";
  if (!node.value.empty()) return ValueText(node.value, node, nullptr, nullptr, options);
  switch (node.state) {
    case DSE_ELEMENT_OPTIMEOUT: return "(no answer)";
    case DSE_ELEMENT_OP_TRANSPORT_ERROR: return "(transport error)";
    case DSE_ELEMENT_OP_GEN_ERROR: return "(error)";
    default: return "(empty)";
  }
}

// Whether column c of the table is among those chosen (all when none are).
bool Chosen(const ElementNode& table, size_t c, const std::vector<const ElementNode*>& columns) {
  return columns.empty() ||
         std::find(columns.begin(), columns.end(), &table.children[c]) != columns.end();
}

// Whether column c of the table is named in --columns; every column when
// no column of the table is.
bool Named(const ElementNode& table, size_t c, const std::vector<std::string>& names) {
  auto names_ = [&](const ElementNode& column) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n == column.name || n == std::to_string(column.id);
    });
  };
  if (names_(table.children[c])) return true;
  return std::none_of(table.children.begin(), table.children.end(), names_);
}

void AppendLines(const std::vector<std::string>& lines, std::string* out) {
  for (const std::string& line : lines) *out += line + "\n";
}

void TableText(const ElementNode& table, const std::vector<const ElementNode*>& columns,
               size_t depth, const TextOptions& options, std::string* out) {
  const size_t indent = depth * kIndent;
  auto title = [&](const std::string& what) {
    AppendLines(WrapIndented(NodeLabel(table) + ": " + what, indent, options.width), out);
  };
  if (table.rowIsTable) return title("a table of tables, not shown");
  if (!table.read) return title("not read");
  size_t rowCount = table.rows.size();
  title(rowCount == 0 ? "no rows" : rowCount == 1 ? "1 row" : std::to_string(rowCount) + " rows");
  if (rowCount == 0) return;

  // The columns shown: those asked for, else every column with a value.
  // Those without a value are left out, and said to be; the ones the device
  // did not answer for are named instead.
  std::vector<size_t> shown;
  std::vector<bool> asked(table.children.size(), true);
  size_t hidden = 0;
  for (size_t c = 0; c < table.children.size(); ++c) {
    if (!columns.empty() || !options.columns.empty()) {
      asked[c] = Chosen(table, c, columns) && Named(table, c, options.columns);
      if (asked[c]) shown.push_back(c);
      continue;
    }
    bool any = std::any_of(table.rows.begin(), table.rows.end(),
                           [&](const TableRow& row) { return !row.cells[c].empty(); });
    if (any) {
      shown.push_back(c);
    } else if (!table.children[c].unanswered) {
      ++hidden;
    }
  }

  // Each row is led by its instance.
  TextTable text;
  text.keyName = "instance";
  for (size_t c : shown) {
    text.columns.push_back(
        {EscapeForTerminal(table.children[c].name), std::to_string(table.children[c].id)});
  }
  for (const TableRow& row : table.rows) {
    text.keys.push_back(row.instance);
    std::vector<std::string> cells;
    for (size_t c : shown)
      cells.push_back(ValueText(row.cells[c], table.children[c], &table, &row.cells, options));
    text.cells.push_back(std::move(cells));
  }
  const size_t inner = (depth + 1) * kIndent;
  AppendLines(LayOutTable(text, inner, options.width, options.wide), out);
  auto note = [&](const std::string& text) {
    AppendLines(WrapIndented("(" + text + ")", inner, options.width), out);
  };
  // The columns the device really did not answer for (shown when asked
  // for, else left out of the table), and those it answered with an error.
  for (size_t c = 0; c < table.children.size(); ++c) {
    const ElementNode& column = table.children[c];
    if (asked[c] && (column.unanswered || column.state == DSE_ELEMENT_OP_GEN_ERROR))
      note(NodeLabel(column) + ": " + StateName(column.state));
  }
  if (hidden > 0) {
    note(std::to_string(hidden) + (hidden == 1 ? " column" : " columns") +
         " without values not shown; --json lists every column");
  }
}

void NodeText(const ElementNode& node, size_t depth, const TextOptions& options, std::string* out);

// The widest "name (id)" and syntax among a group's scalars, to align them.
void ScalarWidths(const ElementNode& node, size_t* labelWidth, size_t* syntaxWidth) {
  for (const ElementNode& child : node.children) {
    if (child.type != DSE_SCALAR) continue;
    *labelWidth = std::max(*labelWidth, DisplayWidth(NodeLabel(child)));
    *syntaxWidth = std::max(*syntaxWidth, SyntaxName(child.syntax).size());
  }
}

// A scalar's line (or lines, when its value wraps): "name (id)  syntax  value",
// aligned with the group's other scalars. Where the group's name and syntax
// columns leave no room on the terminal, the name takes a line of its own
// and the syntax and value follow below it.
void ScalarLines(const ElementNode& node, size_t depth, size_t labelWidth, size_t syntaxWidth,
                 const TextOptions& options, std::string* out) {
  const size_t indent = depth * kIndent;
  const std::string syntax(SyntaxName(node.syntax));
  std::string prefix(indent, ' ');
  Pad(&prefix, labelWidth + 2, NodeLabel(node));
  Pad(&prefix, syntaxWidth + 2, syntax);
  const std::string value = ScalarText(node, options);
  // The prefix ends in the two blanks before the value.
  if (options.width == 0 || DisplayWidth(prefix) <= options.width + 2) {
    AppendLines(LayOutValue(prefix, value, indent, options.width), out);
    return;
  }
  AppendLines(WrapIndented(NodeLabel(node), indent, options.width), out);
  const size_t inner = indent + 2 * kIndent;
  AppendLines(LayOutValue(std::string(inner, ' ') + (syntax.empty() ? "" : syntax + "  "), value,
                          inner, options.width),
              out);
}

void ChildrenText(const ElementNode& node, size_t depth, const TextOptions& options,
                  std::string* out) {
  size_t labelWidth = 0;
  size_t syntaxWidth = 0;
  ScalarWidths(node, &labelWidth, &syntaxWidth);
  for (const ElementNode& child : node.children) {
    if (child.type == DSE_SCALAR) {
      ScalarLines(child, depth, labelWidth, syntaxWidth, options, out);
    } else {
      NodeText(child, depth, options, out);
    }
  }
}

void NodeText(const ElementNode& node, size_t depth, const TextOptions& options, std::string* out) {
  switch (node.type) {
    case DSE_SCALAR:
      ScalarLines(node, depth, DisplayWidth(NodeLabel(node)), SyntaxName(node.syntax).size(),
                  options, out);
      break;
    case DSE_COMPOSITE:
      AppendLines(WrapIndented(NodeLabel(node), depth * kIndent, options.width), out);
      ChildrenText(node, depth + 1, options, out);
      break;
    case DSE_COLLECTION: TableText(node, {}, depth, options, out); break;
  }
}

const char* TypeName(DSE_ELEMENT_TYPE type) {
  switch (type) {
    case DSE_SCALAR: return "scalar";
    case DSE_COMPOSITE: return "composite";
    case DSE_COLLECTION: return "collection";
  }
  return "unknown";
}

Json SyntaxJson(int32_t syntax) {
  std::string_view name = SyntaxName(syntax);
  return name.empty() ? Json(nullptr) : Json(name);
}

// The node's OID, and for the schema its access and kind.
void DefinitionJson(const ElementNode& node, const SchemaNames* names, Json* json) {
  if (!node.oid.empty()) (*json)["oid"] = node.oid;
  if (names == nullptr) return;
  (*json)["access"] = KeywordText(AccessKeywords(), node.access);
  if (const ElementDefinition* definition = names->Find(node.id)) {
    (*json)["kind"] = KeywordText(KindKeywords(), definition->kind);
  }
}

// What NodeJson adds: for the schema the map files' access and kind, for a
// read the names of values.
struct JsonContext {
  const SchemaNames* names = nullptr;  // the schema's; null for a read
  const LabelTable* labels = nullptr;  // a read's names for values; may be null
};

// The meaning of a value for the JSON: the names of a BITS value's bits (an
// array), the name of an enumeration's value, an OBJECT IDENTIFIER or a
// level's special value (a string); null when it has none.
Json MeaningJson(const Value& value, const ElementNode& element, const LabelTable* labels) {
  if (labels == nullptr || value.empty()) return nullptr;
  if (std::optional<std::vector<std::string>> bits =
          BitNames(*labels, element.oid, element.syntax, value)) {
    return *bits;
  }
  if (value.kind == Value::Kind::kNumber && element.syntax == kMapSyntaxInteger) {
    std::optional<std::string> special = CapacityOf(element.oid) != nullptr
                                             ? SpecialLevel(value.number)
                                         : IsCapacity(element.oid) ? SpecialCapacity(value.number)
                                                                   : std::nullopt;
    if (special) return *special;
  }
  if (std::optional<std::string> label = ValueLabel(*labels, element.oid, element.syntax, value))
    return *label;
  return nullptr;
}

Json NodeJson(const ElementNode& node, const std::vector<const ElementNode*>& columns,
              const JsonContext& context) {
  const SchemaNames* names = context.names;
  Json json = {{"id", node.id}, {"name", node.name}, {"type", TypeName(node.type)}};
  switch (node.type) {
    case DSE_SCALAR:
      json["syntax"] = SyntaxJson(node.syntax);
      DefinitionJson(node, names, &json);
      if (names == nullptr) {
        json["state"] = node.read ? StateName(node.state) : "not read";
        json["value"] = JsonValue(node.value);
        Json meaning = MeaningJson(node.value, node, context.labels);
        if (!meaning.is_null()) json[meaning.is_array() ? "bits" : "label"] = std::move(meaning);
      }
      break;
    case DSE_COMPOSITE: {
      DefinitionJson(node, names, &json);
      Json children = Json::array();
      for (const ElementNode& child : node.children)
        children.push_back(NodeJson(child, {}, context));
      json["children"] = std::move(children);
      break;
    }
    case DSE_COLLECTION: {
      DefinitionJson(node, names, &json);
      std::vector<size_t> shown;
      for (size_t c = 0; c < node.children.size(); ++c) {
        if (Chosen(node, c, columns)) shown.push_back(c);
      }
      // Row keys are the column names; a name met twice, or one that a row
      // holds for itself, gets its id added.
      std::vector<std::string> keys;
      std::set<std::string> used = {"instance", "labels"};
      for (size_t c : shown) {
        std::string key = node.children[c].name;
        if (!used.insert(key).second) key += "#" + std::to_string(node.children[c].id);
        keys.push_back(key);
      }
      Json columnList = Json::array();
      for (size_t c : shown) {
        const ElementNode& column = node.children[c];
        Json entry = {
            {"id", column.id}, {"name", column.name}, {"syntax", SyntaxJson(column.syntax)}};
        DefinitionJson(column, names, &entry);
        if (names == nullptr) entry["state"] = column.read ? StateName(column.state) : "not read";
        columnList.push_back(std::move(entry));
      }
      json["columns"] = std::move(columnList);
      if (node.read) {
        Json rows = Json::array();
        for (const TableRow& row : node.rows) {
          Json entry = {{"instance", row.instance}};
          Json labels = Json::object();
          for (size_t k = 0; k < shown.size(); ++k) {
            entry[keys[k]] = JsonValue(row.cells[shown[k]]);
            Json meaning =
                MeaningJson(row.cells[shown[k]], node.children[shown[k]], context.labels);
            if (!meaning.is_null()) labels[keys[k]] = std::move(meaning);
          }
          if (!labels.empty()) entry["labels"] = std::move(labels);
          rows.push_back(std::move(entry));
        }
        json["rows"] = std::move(rows);
      }
      break;
    }
  }
  return json;
}

// A group's children: scalars aligned as "name (id)  syntax  access  OID",
// groups and tables with their own children below them.
void SchemaChildrenText(const ElementNode& node, size_t depth, std::string* out) {
  size_t labelWidth = 0;
  size_t syntaxWidth = 0;
  ScalarWidths(node, &labelWidth, &syntaxWidth);
  const size_t accessWidth = KeywordText(AccessKeywords(), kAccessNotAccessible).size();
  std::string indent(depth * kIndent, ' ');
  for (const ElementNode& child : node.children) {
    std::string line = indent;
    if (child.type == DSE_SCALAR) {
      Pad(&line, labelWidth + 2, NodeLabel(child));
      Pad(&line, syntaxWidth + 2, std::string(SyntaxName(child.syntax)));
      Pad(&line, accessWidth + 2, std::string(KeywordText(AccessKeywords(), child.access)));
      line += child.oid;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      *out += line + "\n";
      continue;
    }
    line += NodeLabel(child);
    if (child.type == DSE_COLLECTION) line += child.rowIsTable ? "  table of tables" : "  table";
    if (!child.oid.empty()) line += "  " + child.oid;
    *out += line + "\n";
    SchemaChildrenText(child, depth + 1, out);
  }
}

}  // namespace

std::string ReadText(const std::vector<Selection>& selections, const TextOptions& options) {
  std::string out;
  for (const Selection& selection : selections) {
    if (!selection.columns.empty()) {
      TableText(*selection.node, selection.columns, 0, options, &out);
    } else {
      NodeText(*selection.node, 0, options, &out);
    }
  }
  return out;
}

Json ReadJson(const std::string& device, const std::vector<Selection>& selections, bool complete,
              const LabelTable* labels) {
  Json json = JsonDocument();
  json["device"] = device;
  json["complete"] = complete;
  Json elements = Json::array();
  for (const Selection& selection : selections) {
    elements.push_back(NodeJson(*selection.node, selection.columns, JsonContext{nullptr, labels}));
  }
  json["elements"] = std::move(elements);
  return json;
}

std::string SchemaText(const ElementNode& root) {
  std::string out = NodeLabel(root) + "\n";
  SchemaChildrenText(root, 1, &out);
  return out;
}

Json SchemaJson(const ElementNode& root, const SchemaNames& names) {
  Json json = JsonDocument();
  json["elements"] = Json::array({NodeJson(root, {}, JsonContext{&names, nullptr})});
  return json;
}

void AddProviderJson(const Device& device, Json* document) {
  if (!device.loaded) return;
  (*document)["module"] = {{"path", device.loaded->modulePath()},
                           {"source", ModuleSourceName(device.loaded->source())}};
  (*document)["maps"] = device.mapFolder;
}

}  // namespace orvalink::cli

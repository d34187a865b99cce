/*
 * Turns a module's element names into samples in three steps: resolve each name to nodes of the
 * device's tree, read those nodes, then publish what they hold. Elements and lookups are checked
 * before the first request, so a wrong name gives an error and no partial result. The read fills
 * the tree in place, and Publisher then walks the same nodes, which is why the steps pass pointers
 * into the tree. A read that stops early still publishes the nodes it had started on, provided the
 * device answered.
 */
#include "module_read.h"

#include <algorithm>
#include <set>

namespace orvalink::exporter {
namespace {

using cli::ElementNode;
using cli::Value;

// A node's value as a sample's number; false for text and nothing.
bool NumberOf(const Value& value, double* number) {
  if (value.kind == Value::Kind::kNumber) {
    *number = static_cast<double>(value.number);
    return true;
  }
  if (value.kind == Value::Kind::kUnsigned) {
    *number = static_cast<double>(value.unsignedNumber);
    return true;
  }
  return false;
}

// A value as a label's text: a number in decimal (its enumeration name
// where the labels files give one), text as it is.
std::string TextOf(const ElementNode& node, const Value& value, const cli::LabelTable& labels) {
  double number = 0;
  // The double only tells numbers from text. The digits come from the integer fields, because
  // std::to_string would print a double with six decimals.
  if (!NumberOf(value, &number)) return value.text;
  if (value.kind == Value::Kind::kNumber) {
    if (const std::string* name = labels.EnumName(node.oid, value.number)) return *name;
    return std::to_string(value.number);
  }
  return std::to_string(value.unsignedNumber);
}

// An element may be given by name or by its decimal id: "6" matches id 6, "06" does not.
bool Names(const ElementNode& node, const std::string& element) {
  return node.name == element || std::to_string(node.id) == element;
}

// Appends samples for the nodes it is given. It keeps references to the module and labels and a
// pointer to the samples, so all three must outlive it.
class Publisher {
 public:
  Publisher(const cli::ExporterModule& module, const cli::LabelTable& labels,
            std::vector<Sample>* samples)
      : module_(module), labels_(labels), samples_(samples) {}

  // Takes the labels by value, because it adds its own and the caller reuses the same set for a
  // row's other cells. An empty value gives no sample, so that a missing reading does not look
  // like 0.
  void Value(const ElementNode& node, const cli::Value& value,
             std::vector<std::pair<std::string, std::string>> labels) {
    if (value.empty()) return;
    std::string help = node.name + " (" + node.oid + ")";
    double number = 0;
    if (NumberOf(value, &number)) {
      if (value.kind == cli::Value::Kind::kNumber) {
        if (const std::string* name = labels_.EnumName(node.oid, value.number))
          labels.emplace_back("label", *name);
      }
      samples_->push_back({SeriesName(node.name), help, number, std::move(labels)});
      return;
    }
    labels.emplace_back("value", value.text);
    samples_->push_back({SeriesName(node.name) + "_info", help, 1, std::move(labels)});
  }

  // The columns of table, or the one column given, row by row.
  void Table(const ElementNode& table, const ElementNode* only) {
    // Resolves each lookup to a column position once, so that the rows need only an index. The
    // cells of a row stand in the order of table.children.
    std::vector<std::pair<std::string, size_t>> lookups;  // label, column
    for (const cli::Lookup& lookup : module_.lookups) {
      if (!Names(table, lookup.table)) continue;
      for (size_t c = 0; c < table.children.size(); ++c) {
        if (Names(table.children[c], lookup.column)) lookups.emplace_back(lookup.label, c);
      }
    }
    for (const cli::TableRow& row : table.rows) {
      std::vector<std::pair<std::string, std::string>> labels = {{"index", row.instance}};
      for (const auto& [label, c] : lookups) {
        // A row may have fewer cells than the table has columns; the label is then left out.
        if (c < row.cells.size())
          labels.emplace_back(label, TextOf(table.children[c], row.cells[c], labels_));
      }
      for (size_t c = 0; c < table.children.size() && c < row.cells.size(); ++c) {
        // Compares addresses, so only must point into this table's children. The lookups' labels
        // were added above from the whole row, so a column published alone carries them too.
        if (only != nullptr && only != &table.children[c]) continue;
        Value(table.children[c], row.cells[c], labels);
      }
    }
  }

  void Node(const ElementNode& node) {
    if (node.type == DSE_COLLECTION) {
      Table(node, nullptr);
    } else if (node.type == DSE_SCALAR) {
      Value(node, node.value, {});
    } else {
      // A group publishes its children in order, to any depth; a node without children publishes
      // nothing.
      for (const ElementNode& child : node.children) Node(child);
    }
  }

 private:
  const cli::ExporterModule& module_;
  const cli::LabelTable& labels_;
  std::vector<Sample>* samples_;
};

}  // namespace

std::string SeriesName(const std::string& name) {
  std::string series = "orvalink_" + name;
  // Works byte by byte, so a character of two UTF-8 bytes becomes two underscores. Different names
  // can end in one series: a-b and a.b both give orvalink_a_b.
  for (char& c : series) {
    bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!fits) c = '_';
  }
  return series;
}

ModuleReadResult ReadModule(cli::Device* device, const cli::ExporterModule& module,
                            const cli::LabelTable& labels,
                            std::chrono::steady_clock::time_point deadline) {
  ModuleReadResult result;
  // What to read (a column's table) and what to publish of it.
  struct Wanted {
    ElementNode* read;
    const ElementNode* only;  // a column alone; null: all of read
  };
  std::vector<Wanted> wanted;
  std::set<std::pair<ElementNode*, const ElementNode*>> seen;
  for (const std::string& element : module.elements) {
    ElementNode* table = nullptr;
    ElementNode* node = cli::FindNamedNode(device->root, element, &table, &result.error);
    if (node == nullptr) {
      result.error = "the module names " + element + ": " + result.error;
      return result;
    }
    // A table that differs from the node means the node is one of its columns: the whole table is
    // read, but only that column is published. An element listed twice gives the same pair, and
    // seen keeps its series from appearing twice.
    Wanted w = table != nullptr && table != node ? Wanted{table, node} : Wanted{node, nullptr};
    if (seen.insert({w.read, w.only}).second) wanted.push_back(w);
  }
  // Checked here because Table silently skips a lookup that matches nothing, and the label would
  // just be missing.
  for (const cli::Lookup& lookup : module.lookups) {
    ElementNode* table = nullptr;
    ElementNode* node = cli::FindNamedNode(device->root, lookup.table, &table, &result.error);
    if (node == nullptr || node->type != DSE_COLLECTION) {
      result.error = "the lookup's table " + lookup.table +
                     (node == nullptr ? ": " + result.error : " is not a table");
      return result;
    }
    if (std::none_of(node->children.begin(), node->children.end(),
                     [&](const ElementNode& c) { return Names(c, lookup.column); })) {
      result.error = "the lookup's column " + lookup.column + " is not a column of " + lookup.table;
      return result;
    }
  }
  size_t total = 0;
  for (const Wanted& w : wanted) total += cli::CountScalars(*w.read);
  cli::TreeReader reader(total, nullptr);
  reader.SetProbe(cli::FirstScalar(device->root));
  std::set<ElementNode*> read;
  bool complete = true;
  for (const Wanted& w : wanted) {
    // The deadline is checked between nodes only; this test does not cut short a read under way.
    if (std::chrono::steady_clock::now() >= deadline) {
      complete = false;
      break;
    }
    // Two columns of one table share a single read. The node enters the set before its read, so
    // one that fails midway is still published below with the values it holds, while those never
    // reached are skipped.
    if (!read.insert(w.read).second) continue;
    if (!reader.Read(w.read)) {
      complete = false;
      break;
    }
    if (w.read->type == DSE_COLLECTION) cli::ReadRows(w.read);
  }
  result.answered = reader.answered();
  result.tally = cli::TallyOf(reader, complete, total);
  // The tally is filled in before this, so the caller learns how the read went even when there are
  // no samples.
  if (!result.answered) return result;
  Publisher publisher(module, labels, &result.samples);
  for (const Wanted& w : wanted) {
    if (read.count(w.read) == 0) continue;
    if (w.only != nullptr) {
      publisher.Table(*w.read, w.only);
    } else {
      publisher.Node(*w.read);
    }
  }
  return result;
}

}  // namespace orvalink::exporter

// Printing element trees: the text the command line shows and its JSON.
//
// Text: one line per element, indented by depth; a scalar as
// "name (id)  syntax  value", a table as a header with every row of every
// group, each led by its instance ("1.5") and aligned under the column
// names and ids. Columns empty in every row are left out of the text (and
// said to be), never of the JSON; a column the device gave no answer for is
// named below the table.
// On a terminal the text fits its width (text_layout.h): values wrap, and a
// table too wide prints in blocks of columns, or as name/value lines.
//
// JSON (output_schema.json; the README shows it):
//   read:   {"device": ADDR, "complete": BOOL, "elements": [NODE...]}
//   schema: {"elements": [NODE...]}
//   NODE:   {"id", "name", "type": "scalar"|"composite"|"collection",
//            "oid" (when the map files give one), ...}
//     scalar:     "syntax", and in a read "state" ("not read" when the read
//                 stopped before it) and "value" (null, number or string; a
//                 date as ISO 8601 text), with "label" (the value's name)
//                 or "bits" (the names of the bits set) when it has them
//     composite:  "children": [NODE...]
//     collection: "columns": [{"id", "name", "syntax"[, "state"]}...], and
//                 when read "rows": [{"instance": "1.5", COLUMN NAME: value...,
//                 "labels": {COLUMN NAME: label or [bit names]...}}...]
//   schema nodes (and columns) also carry "access" and "kind".
// Pure formatting; any thread.
#pragma once

#include <string>
#include <vector>

#include "device/device.h"
#include "device/element_tree.h"
#include "render/json_document.h"

namespace orvalink::cli {

class SchemaNames;

// A node to print, and for columns asked for by id the columns of their
// table to show (empty: the whole node).
struct Selection {
  const ElementNode* node = nullptr;
  std::vector<const ElementNode*> columns;
};

class LabelTable;

// How `read` prints text.
struct TextOptions {
  size_t width = 0;   // the terminal's columns; 0: no limit (no terminal)
  bool wide = false;  // --wide: tables keep one line per row at any width
  // Names for values (value_meaning.h); null, or with raw, values only.
  const LabelTable* labels = nullptr;
  bool raw = false;
  // --columns: the tables' columns to show, by id or name; a table none of
  // whose columns is named shows all of them.
  std::vector<std::string> columns;
};

// What `read` prints; nodes not read print as such. complete: false when
// the read stopped part-way.
std::string ReadText(const std::vector<Selection>& selections, const TextOptions& options);
// labels: names added beside the values ("label", "bits", a row's
// "labels"); null for none.
Json ReadJson(const std::string& device, const std::vector<Selection>& selections, bool complete,
              const LabelTable* labels);

std::string SchemaText(const ElementNode& root);
Json SchemaJson(const ElementNode& root, const SchemaNames& names);

// Adds "module" ({"path", "source"}) and "maps" (the map folder) of a device
// opened with OpenDevice to a document.
void AddProviderJson(const Device& device, Json* document);

}  // namespace orvalink::cli

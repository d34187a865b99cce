// Printing element trees: the text the command line shows and its JSON.
//
// Text: one line per element, indented by depth; a scalar as
// "name (id)  syntax  value", a table as a header with its rows numbered
// from 1 and aligned under their column names and ids. Columns empty in
// every row are left out of the text (and said to be), never of the JSON.
//
// JSON (output_schema.json; the README shows it):
//   read:   {"device": ADDR, "complete": BOOL, "elements": [NODE...]}
//   schema: {"elements": [NODE...]}
//   NODE:   {"id", "name", "type": "scalar"|"composite"|"collection", ...}
//     scalar:     "syntax", and in a read "state" ("not read" when the read
//                 stopped before it) and "value" (null, number or string; a
//                 date as ISO 8601 text)
//     composite:  "children": [NODE...]
//     collection: "columns": [{"id", "name", "syntax"[, "state"]}...], and
//                 when read "rows": [{COLUMN NAME: value...}...]
//   schema nodes also carry "access" and "kind" from the map files.
// Pure formatting; any thread.
#pragma once

#include <string>
#include <vector>

#include "element_tree.h"
#include "json_document.h"

namespace orvalink::cli {

class SchemaNames;

// A node to print, and for columns asked for by id the columns of their
// table to show (empty: the whole node).
struct Selection {
  const ElementNode* node = nullptr;
  std::vector<const ElementNode*> columns;
};

// What `read` prints; nodes not read print as such. complete: false when
// the read stopped part-way.
std::string ReadText(const std::vector<Selection>& selections);
Json ReadJson(const std::string& device, const std::vector<Selection>& selections, bool complete);

std::string SchemaText(const ElementNode& root, const SchemaNames& names);
Json SchemaJson(const ElementNode& root, const SchemaNames& names);

}  // namespace orvalink::cli

// Text laid out for a terminal of a given width: text wrapped within a
// column, and a table of text cells as one block of aligned columns, as
// blocks of the columns that fit (each repeating the key column), or, for a
// table of one row that does not fit, as name/value lines.
//
// Widths are counted in terminal columns (DisplayWidth); a width of 0 means
// no limit, as for output that goes to no terminal. Cells are text already
// escaped for the terminal. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvalink::cli {

// text cut into lines of at most width columns, at blanks where a line has
// one, else within a word; at least one line (the empty text gives one
// empty line). width 0 keeps text whole.
std::vector<std::string> WrapText(std::string_view text, size_t width);

// text wrapped as WrapText does within the room that indent blanks leave on
// a line of width (never under a few columns), each line beginning with
// those blanks. width 0 gives one line.
std::vector<std::string> WrapIndented(std::string_view text, size_t indent, size_t width);

struct TextTable {
  struct Column {
    std::string name;
    std::string id;
  };
  std::string keyName;                          // the key column's header ("instance")
  std::vector<Column> columns;                  // the columns after the key column
  std::vector<std::string> keys;                // each row's key cell
  std::vector<std::vector<std::string>> cells;  // each row's cells, one per column
};

// The table's lines, each beginning with indent blanks and without trailing
// blanks. Headers are the column names over their ids. When width is 0,
// wide is set, or the table fits, one block; otherwise a table of one row
// prints as "name (id)  value" lines, and a wider one as blocks of the
// columns that fit, a blank line between blocks. A column wider than the
// room beside the key column wraps its cells (and name) within that room.
std::vector<std::string> LayOutTable(const TextTable& table, size_t indent, size_t width,
                                     bool wide);

// A label and its value side by side ("sysDescr (701)  string  Kestrel...")
// where prefix is already padded to its column: the value wraps within the
// room that prefix leaves on a line of width, continuation lines indented
// to the value's column. When that room is under a third of the width, the
// value wraps from indent + 4 on the lines below prefix instead, and a
// prefix wider than width wraps as WrapIndented does. width 0 gives one
// line.
std::vector<std::string> LayOutValue(const std::string& prefix, std::string_view value,
                                     size_t indent, size_t width);

}  // namespace orvalink::cli

/*
 * Breaks text and tables into lines for a given width. WrapText does the cutting for everything
 * else. LayOutTable measures each column's natural width and then picks a form: EmitBlock for a
 * table or a group of its columns, or EmitList for a single row that does not fit. EmitBlock wraps
 * the cells and has EmitRow set their lines side by side, while EmitList hands each pair to
 * LayOutValue. Keys and cells are indexed directly, so a table needs one key per row and one cell
 * per column in each row.
 */
#include "render/text_layout.h"

#include <algorithm>

#include "render/value_text.h"

namespace orvalink::cli {
namespace {

constexpr size_t kGap = 2;          // blanks between two columns
constexpr size_t kMinimumRoom = 8;  // a column is never squeezed below this

// The bytes of text's first count code points.
size_t PrefixBytes(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point and are not counted, so a cut never falls
    // inside one: the first code point of "äb" takes 2 bytes. Text with fewer code points gives
    // its whole size.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return i;
}

void TrimRight(std::string* line) {
  while (!line->empty() && line->back() == ' ') line->pop_back();
}

void Pad(std::string* line, std::string_view cell, size_t width) {
  line->append(cell);
  size_t used = DisplayWidth(cell);
  if (used < width) line->append(width - used, ' ');
}

size_t Widest(const std::vector<std::string>& lines) {
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, DisplayWidth(line));
  return width;
}

// Rows of wrapped cells side by side: the key cell (first line only) in
// keyWidth, then each cell in its width. Lines go to out.
void EmitRow(const std::string& key, const std::vector<std::vector<std::string>>& cells,
             const std::vector<size_t>& widths, size_t indent, size_t keyWidth,
             std::vector<std::string>* out) {
  size_t height = 1;
  for (const auto& lines : cells) height = std::max(height, lines.size());
  for (size_t l = 0; l < height; ++l) {
    std::string line(indent, ' ');
    Pad(&line, l == 0 ? key : "", keyWidth);
    for (size_t k = 0; k < cells.size(); ++k) {
      line.append(kGap, ' ');
      // A cell with fewer lines than the tallest is filled with blanks, which keeps the columns to
      // its right in place.
      Pad(&line, l < cells[k].size() ? cells[k][l] : "", widths[k]);
    }
    TrimRight(&line);
    out->push_back(std::move(line));
  }
}

// One block of the table: the columns chosen, each at its width.
void EmitBlock(const TextTable& table, const std::vector<size_t>& chosen,
               const std::vector<size_t>& widths, size_t indent, size_t keyWidth,
               std::vector<std::string>* out) {
  std::vector<std::vector<std::string>> names;
  std::vector<std::vector<std::string>> ids;
  std::vector<size_t> blockWidths;
  // widths is indexed by the table's column, blockWidths by the position within this block;
  // EmitRow needs the latter.
  for (size_t c : chosen) {
    names.push_back(WrapText(table.columns[c].name, widths[c]));
    ids.push_back(WrapText(table.columns[c].id, widths[c]));
    blockWidths.push_back(widths[c]);
  }
  EmitRow(table.keyName, names, blockWidths, indent, keyWidth, out);
  EmitRow("", ids, blockWidths, indent, keyWidth, out);
  for (size_t r = 0; r < table.cells.size(); ++r) {
    std::vector<std::vector<std::string>> cells;
    for (size_t c : chosen) cells.push_back(WrapText(table.cells[r][c], widths[c]));
    EmitRow(table.keys[r], cells, blockWidths, indent, keyWidth, out);
  }
}

// A table of one row as "name (id)  value" lines, its key first.
void EmitList(const TextTable& table, size_t indent, size_t width, std::vector<std::string>* out) {
  std::vector<std::string> labels{table.keyName};
  std::vector<std::string> values{table.keys.empty() ? "" : table.keys[0]};
  for (size_t c = 0; c < table.columns.size(); ++c) {
    labels.push_back(table.columns[c].name + " (" + table.columns[c].id + ")");
    values.push_back(table.cells.empty() ? "" : table.cells[0][c]);
  }
  // Labels get at most half of what the indent leaves, 29 of 60 columns with an indent of 2. A
  // longer label is not cut; its value just starts further right.
  const size_t labelWidth = std::min(Widest(labels), width > indent ? (width - indent) / 2 : 0);
  for (size_t k = 0; k < labels.size(); ++k) {
    std::string prefix(indent, ' ');
    Pad(&prefix, labels[k], labelWidth);
    prefix.append(kGap, ' ');
    for (std::string& line : LayOutValue(prefix, values[k], indent, width))
      out->push_back(std::move(line));
  }
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  // Text that fits is returned untouched, with its blanks; the wrapping below drops blanks at the
  // start and at the ends of lines.
  if (width == 0 || DisplayWidth(text) <= width) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  size_t used = 0;
  auto flush = [&] {
    TrimRight(&line);
    lines.push_back(std::move(line));
    // A moved-from string has no specified content, so it is cleared before it is used again.
    line.clear();
    used = 0;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t blank = text.find(' ', start);
    std::string_view word = text.substr(
        start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    // Going one past the end stops the loop. The loop's <= still lets the empty word after a final
    // blank through.
    start = blank == std::string_view::npos ? text.size() + 1 : blank + 1;
    size_t wordWidth = DisplayWidth(word);
    // The 1 is the blank between words. In 8 columns "tray two is empty" becomes "tray two" (4 + 1
    // + 3) and "is empty" (2 + 1 + 5).
    if (used > 0 && used + 1 + wordWidth <= width) {
      line += ' ';
      line += word;
      used += 1 + wordWidth;
      continue;
    }
    if (used > 0) flush();
    // A word longer than a line is cut within.
    while (wordWidth > width) {
      // In 4 columns "abcdefghij" gives "abcd" and "efgh"; the rest, "ij", opens a line that later
      // words may still join.
      size_t bytes = PrefixBytes(word, width);
      lines.emplace_back(word.substr(0, bytes));
      word.remove_prefix(bytes);
      wordWidth -= width;
    }
    line = std::string(word);
    used = wordWidth;
  }
  // Text of nothing but blanks leaves used at 0, and the second test then supplies the one empty
  // line callers count on.
  if (used > 0 || lines.empty()) flush();
  return lines;
}

std::vector<std::string> WrapIndented(std::string_view text, size_t indent, size_t width) {
  // The minimum room wins over the width: an indent of 6 on 12 columns still gets 8, so lines may
  // run to column 14.
  const size_t room = width == 0                      ? 0
                      : width > indent + kMinimumRoom ? width - indent
                                                      : kMinimumRoom;
  std::vector<std::string> lines = WrapText(text, room);
  for (std::string& line : lines) line.insert(0, indent, ' ');
  return lines;
}

std::vector<std::string> LayOutTable(const TextTable& table, size_t indent, size_t width,
                                     bool wide) {
  size_t keyWidth = Widest(table.keys);
  keyWidth = std::max(keyWidth, DisplayWidth(table.keyName));
  std::vector<size_t> natural(table.columns.size(), 0);
  for (size_t c = 0; c < table.columns.size(); ++c) {
    natural[c] = std::max(DisplayWidth(table.columns[c].name), DisplayWidth(table.columns[c].id));
    for (const auto& row : table.cells) natural[c] = std::max(natural[c], DisplayWidth(row[c]));
  }
  size_t total = indent + keyWidth;
  for (size_t w : natural) total += kGap + w;

  std::vector<std::string> out;
  std::vector<size_t> all(table.columns.size());
  for (size_t c = 0; c < all.size(); ++c) all[c] = c;
  if (width == 0 || wide || total <= width) {
    EmitBlock(table, all, natural, indent, keyWidth, &out);
    return out;
  }
  // A table without rows does not come here; its headers are printed in blocks below.
  if (table.cells.size() == 1) {
    EmitList(table, indent, width, &out);
    return out;
  }
  const size_t used = indent + keyWidth + kGap;
  const size_t room = width > used + kMinimumRoom ? width - used : kMinimumRoom;
  std::vector<size_t> widths(natural.size());
  // Capping each column at the room ensures that a column opening a block fits it.
  for (size_t c = 0; c < natural.size(); ++c) widths[c] = std::min(natural[c], room);
  std::vector<size_t> block;
  size_t blockWidth = 0;
  // The loop runs one step past the last column so that the final block is emitted too. With a
  // width of 40, indent 2 and a key of 8, room is 28: columns of 10 and 12 share a block (24), and
  // one of 20 starts the next.
  for (size_t c = 0; c <= widths.size(); ++c) {
    bool fits = c < widths.size() && (block.empty() || blockWidth + kGap + widths[c] <= room);
    if (!fits && !block.empty()) {
      if (!out.empty()) out.emplace_back();
      EmitBlock(table, block, widths, indent, keyWidth, &out);
      block.clear();
      blockWidth = 0;
    }
    if (c == widths.size()) break;
    blockWidth += (block.empty() ? 0 : kGap) + widths[c];
    block.push_back(c);
  }
  return out;
}

std::vector<std::string> LayOutValue(const std::string& prefix, std::string_view value,
                                     size_t indent, size_t width) {
  std::vector<std::string> out;
  const size_t prefixWidth = DisplayWidth(prefix);
  if (width == 0 || prefixWidth + DisplayWidth(value) <= width) {
    out.push_back(prefix + std::string(value));
    TrimRight(&out.back());
    return out;
  }
  const size_t room = width > prefixWidth ? width - prefixWidth : 0;
  // On 80 columns the value needs at least 26: a prefix of 30 leaves 50 and the value stays beside
  // it, one of 60 leaves 20 and the value moves below.
  if (room >= std::max(width / 3, kMinimumRoom)) {
    std::vector<std::string> lines = WrapText(value, room);
    for (size_t l = 0; l < lines.size(); ++l) {
      out.push_back((l == 0 ? prefix : std::string(prefixWidth, ' ')) + lines[l]);
      TrimRight(&out.back());
    }
    return out;
  }
  std::string label = prefix;
  TrimRight(&label);
  if (DisplayWidth(label) <= width) {
    out.push_back(std::move(label));
  } else {
    // The prefix's own leading blanks are taken off because WrapIndented puts them before every
    // line, the first included.
    const size_t blanks = std::min(label.find_first_not_of(' '), label.size());
    out = WrapIndented(std::string_view(label).substr(blanks), blanks, width);
  }
  const size_t inner = indent + 4;
  for (std::string& line :
       WrapText(value, width > inner + kMinimumRoom ? width - inner : kMinimumRoom)) {
    out.push_back(std::string(inner, ' ') + line);
  }
  return out;
}

}  // namespace orvalink::cli

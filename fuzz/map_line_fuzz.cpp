// libFuzzer target: one map-file line of arbitrary bytes through
// IsCommentLine, IsBlankLine and ParseLine, and the parsed definition through the schema
// table's rules and a copy. The input is handed over in a buffer of exactly
// its size, so AddressSanitizer catches any read past the line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "schema/map_file_parser.h"
#include "schema/schema_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvalink;
  std::unique_ptr<char[]> line(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(line.get(), data, size);
  std::string_view text(line.get(), size);

  IsCommentLine(text);
  LineNotes notes;
  std::unique_ptr<ElementDefinition> definition = ParseLine(text, &notes);
  // A line readers skip as blank would not have defined anything.
  if (IsBlankLine(text) && definition) __builtin_trap();
  // The invalid-line report's text must never hold a tab.
  if (notes.firstColumn.find('\t') != std::string_view::npos) __builtin_trap();
  if (!definition) return 0;
  if (definition->id == 0) __builtin_trap();

  // A definition's OIDs always fit its text buffer whole.
  std::unique_ptr<ElementDefinition> copy = definition->Copy();
  if (!copy || copy->oid != definition->oid) __builtin_trap();
  if (OidText(copy->oid) != copy->OidText(copy->oid)) __builtin_trap();
  if (OidText(copy->position) != copy->OidText(copy->position)) __builtin_trap();
  SchemaTable table;
  table.Add(std::move(definition));
  table.Add(std::move(copy));
  if (table.Count() > 0) table.FindEnclosingTable(table.At(0).oid, kFirstWithOid);
  return 0;
}

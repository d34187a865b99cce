/*
 * Looks up map file definitions by element id for printing. The constructor loads the table and
 * indexes it by id; the lookups go through that index and fall back to a placeholder when an id is
 * unknown. Names are converted to UTF-8 only when asked for.
 */
#include "schema_names.h"

#include <vector>

#include "host/variant.h"
#include "platform/codepage.h"

namespace orvalink::cli {
namespace {

// Map files are 8-bit text in the ANSI code page; the command line prints
// UTF-8.
std::string AnsiToUtf8(const std::string& text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII reads the same in both encodings, so it skips the conversion.
  if (ascii || text.size() > 4096) return text;
  std::vector<WCHAR> wide(text.size() + 1);
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                   static_cast<int>(wide.size()));
  if (length <= 0) return text;
  return host::BstrToUtf8(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<size_t>(length));
}

}  // namespace

SchemaNames::SchemaNames(std::string_view directory) {
  loaded_ = table_.LoadSchema(directory);
  // try_emplace leaves an existing entry alone, so the first definition of a repeated id wins. The
  // index is built even after a partial load.
  for (size_t i = 0; i < table_.Count(); ++i) byId_.try_emplace(table_.At(i).id, i);
}

const ElementDefinition* SchemaNames::Find(int32_t id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &table_.At(found->second);
}

std::string SchemaNames::Name(int32_t id) const {
  const ElementDefinition* definition = Find(id);
  if (definition == nullptr || definition->name.empty()) return "element " + std::to_string(id);
  return AnsiToUtf8(definition->name);
}

int32_t SchemaNames::Syntax(int32_t id) const {
  const ElementDefinition* definition = Find(id);
  return definition == nullptr ? kMapSyntaxNone : definition->syntax;
}

}  // namespace orvalink::cli

// Helpers for the schema's tests: map-file lines and definitions built from
// the few fields a case cares about.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "schema/element_definition.h"

namespace orvalink::test {

// The columns joined with tabs, as they stand.
inline std::string Columns(std::initializer_list<std::string_view> columns) {
  std::string line;
  bool first = true;
  for (std::string_view c : columns) {
    if (!first) line += '\t';
    first = false;
    line += c;
  }
  return line;
}

// A full 15-column definition line.
inline std::string DefinitionLine(std::string_view id, std::string_view oid,
                                  std::string_view position, std::string_view access = "read-only",
                                  std::string_view kind = "static") {
  return Columns({"name", id, oid, position, "description", "0", "0", "integer", access, "", kind,
                  "", "", "", ""});
}

inline std::unique_ptr<ElementDefinition> Definition(int32_t id, const char* oid,
                                                     const char* position, int32_t access,
                                                     int32_t kind) {
  auto d = std::make_unique<ElementDefinition>();
  d->id = id;
  ParseOid(oid, &d->oid);
  ParseOid(position, &d->position);
  d->access = access;
  d->kind = kind;
  return d;
}

}  // namespace orvalink::test

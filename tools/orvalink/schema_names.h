// SchemaNames: what the map files say about each element id, for printing:
// its name (column 1), syntax, access and kind. The provider's elements
// carry only their ids; the command line reads the same map files the
// module reads, from the module's folder, with the project's schema library.
//
// Ids repeated in the files resolve to their first definition, as the
// provider's own lookup does. Built once, then only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "schema/schema_table.h"

namespace orvalink::cli {

class SchemaNames {
 public:
  // Loads the five map files from directory. A load that fails part way
  // keeps what it read; loaded() says whether all five loaded.
  explicit SchemaNames(std::string_view directory);

  bool loaded() const { return loaded_; }
  // The definition bearing id, or null.
  const ElementDefinition* Find(int32_t id) const;
  // The name of id, or "element <id>" when the files do not define it.
  std::string Name(int32_t id) const;
  // The syntax code of id; kMapSyntaxNone when unknown.
  int32_t Syntax(int32_t id) const;

 private:
  SchemaTable table_;
  std::unordered_map<int32_t, size_t> byId_;
  bool loaded_ = false;
};

}  // namespace orvalink::cli

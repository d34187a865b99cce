// SchemaNames: what the map files say about each element id beyond what the
// element itself tells through IDSE_ELEMENT_INFO: its kind, for `schema`,
// and whether the files load at all, to say why a module gave no provider.
// The command line reads the same map files the module reads, from the
// module's folder, with the project's schema library.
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

 private:
  SchemaTable table_;
  std::unordered_map<int32_t, size_t> byId_;
  bool loaded_ = false;
};

}  // namespace orvalink::cli

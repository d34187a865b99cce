/*
 * Loads a schema table from a directory and finds its element definitions by id.
 */
#include "device/schema_names.h"

namespace orvalink::cli {

SchemaNames::SchemaNames(std::string_view directory) {
  loaded_ = table_.LoadSchema(directory);
  // try_emplace keeps the first entry when an id occurs twice.
  for (size_t i = 0; i < table_.Count(); ++i) byId_.try_emplace(table_.At(i).id, i);
}

const ElementDefinition* SchemaNames::Find(int32_t id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &table_.At(found->second);
}

}  // namespace orvalink::cli

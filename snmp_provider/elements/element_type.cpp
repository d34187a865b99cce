// Element types and bound definitions; see element_type.h.
#include "elements/element_type.h"

#include "schema/definition_tree.h"
#include "schema/element_definition.h"

namespace orvalink {

// Turns kind codes into element types, taking a child's type from the node its id resolves to and
// falling back on its own definition.
DSE_ELEMENT_TYPE ElementTypeOfKind(int32_t kind) noexcept {
  switch (kind) {
    case kKindTable: return DSE_COLLECTION;
    case kKindRow:
    case kKindRootOid: return DSE_COMPOSITE;
    default: return DSE_SCALAR;
  }
}

const DefinitionNode* BoundNode(const DefinitionNode& root, int32_t id) noexcept {
  // An unbuilt root is never searched, so even id 0 binds nothing there.
  const DefinitionNode* node = root.definition() != nullptr ? root.FindById(id) : nullptr;
  if (node == nullptr || node->definition() == nullptr) return nullptr;
  return node;
}

bool ChildType(const DefinitionNode* root, const DefinitionNode& child,
               DSE_ELEMENT_TYPE* type) noexcept {
  const ElementDefinition* definition = child.definition();
  if (definition == nullptr) return false;
  // If a table and later a kKindDynamic child both bear id 5, the later child still gives
  // DSE_COLLECTION.
  const DefinitionNode* bound = root != nullptr ? BoundNode(*root, definition->id) : nullptr;
  *type = ElementTypeOfKind(bound != nullptr ? bound->definition()->kind : definition->kind);
  return true;
}

}  // namespace orvalink

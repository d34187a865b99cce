// Which element type a definition stands for, and which definition a holder
// of an element id is bound to: the rules that the element trees and the
// standalone element share. Pure functions on the engine's definition tree,
// which does not change once built; no element object is made.
#pragma once

#include <cstdint>

#include "contract/dse_interfaces.h"

namespace orvalink {

class DefinitionNode;

// The element type a definition of the given kind code stands for: "table"
// a collection, "row" and "root-OID" a composite, every other kind a scalar.
DSE_ELEMENT_TYPE ElementTypeOfKind(int32_t kind) noexcept;

// The node of root's tree that a holder of id is bound to: the first in
// pre-order bearing id. Null when the tree was not built (root carries no
// definition) or no definition bears id. Not owned: a node of root's tree.
const DefinitionNode* BoundNode(const DefinitionNode& root, int32_t id) noexcept;

// The type of the element built for child below another element: that of
// the node root's tree binds child's id to (BoundNode; the type a standalone
// element bound to the id reports), or the type of child's own kind when
// root is null (no engine) or binds no node. False, *type untouched, for a
// child without a definition.
bool ChildType(const DefinitionNode* root, const DefinitionNode& child,
               DSE_ELEMENT_TYPE* type) noexcept;

}  // namespace orvalink

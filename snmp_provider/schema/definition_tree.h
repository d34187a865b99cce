// DefinitionNode: one node of the definition tree, the outline of the schema
// that hosts see. The root holds a root-OID definition (or, without one, the
// first definition); below it definitions nest by the component count of
// their position (their level), in schema order.
//
// A node owns a deep copy of its definition and its children; destroying a
// node destroys its whole subtree. Its parent pointer is not owned. The tree
// is built once and only read afterwards; each node has one child cursor, so
// two walks over the children of one node must not interleave, and a tree is
// used from one thread at a time.
//
// BuildTree gives the root an index of ids, so that FindById on it answers
// without walking the tree; changing the tree afterwards (SetDefinition or
// AddChild on any of its nodes) drops the index and FindById walks again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "schema/element_definition.h"

namespace orvalink {

class SchemaTable;

class DefinitionNode {
 public:
  DefinitionNode() = default;
  virtual ~DefinitionNode();
  DefinitionNode(const DefinitionNode&) = delete;
  DefinitionNode& operator=(const DefinitionNode&) = delete;

  // Stores a deep copy of definition in this node, replacing any earlier one.
  // False, leaving the node's definition as it was, when memory runs out.
  bool SetDefinition(const ElementDefinition& definition) noexcept;
  // Appends a child holding a deep copy of definition and returns it (owned
  // by this node), or null when memory runs out.
  DefinitionNode* AddChild(const ElementDefinition& definition) noexcept;

  // The first node of this subtree, in pre-order, whose definition bears id;
  // null when none does.
  const DefinitionNode* FindById(int32_t id) const noexcept;
  // A copy of this subtree with no parent; caller owns it. Null when memory
  // runs out.
  std::unique_ptr<DefinitionNode> CopySubtree() const noexcept;

  // The child cursor. FirstChild puts it on the first child and returns it;
  // NextChild moves it one on and returns that child; both return null when
  // there is no such child.
  const DefinitionNode* FirstChild() const noexcept;
  const DefinitionNode* NextChild() const noexcept;

  // Null only in a node that was never filled.
  const ElementDefinition* definition() const { return definition_.get(); }
  // Null for a tree's root and the root of a copied subtree.
  const DefinitionNode* parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  // REQUIRES: index < ChildCount().
  const DefinitionNode& Child(size_t index) const { return *children_[index]; }
  // The level of this node's definition; 0 for a node without one.
  uint32_t Level() const { return definition_ ? definition_->Level() : 0; }

 private:
  friend bool BuildTree(SchemaTable& table, DefinitionNode* root) noexcept;

  // Node of each id: the first in pre-order that bears it.
  using IdIndex = std::unordered_map<int32_t, const DefinitionNode*>;

  // AddChild without touching the index, for BuildTree.
  DefinitionNode* AppendChild(const ElementDefinition& definition) noexcept;
  // Drops the id index of this node and of every node above it.
  void ForgetIdIndex() noexcept;
  // Indexes this node's subtree; without an index (memory ran out) FindById
  // walks.
  void IndexIds() noexcept;

  std::unique_ptr<ElementDefinition> definition_;
  DefinitionNode* parent_ = nullptr;
  std::vector<std::unique_ptr<DefinitionNode>> children_;
  mutable size_t childCursor_ = 0;
  std::unique_ptr<IdIndex> idIndex_;  // only on a node that BuildTree filled
};

// Fills root, a node without definition or children, from the schema table:
// the first root-OID definition (else the first definition) becomes the
// root's definition, and every later definition with a non-empty position
// becomes a child of the nearest node on the path from the previous one whose
// level is below its own (the root takes every definition that climbs up to
// it). Moves the table's cursor. False when the table has no definition (the
// root stays empty) or memory runs out (the tree is then incomplete).
bool BuildTree(SchemaTable& table, DefinitionNode* root) noexcept;

// The lookup the engine offers: when root carries a definition and a node of
// its tree bears id, stores a copy of that node's subtree (owned by the
// caller) in *copy and returns true; otherwise returns false and leaves
// *copy untouched.
bool FindDefinition(const DefinitionNode& root, int32_t id,
                    std::unique_ptr<DefinitionNode>* copy) noexcept;

}  // namespace orvalink

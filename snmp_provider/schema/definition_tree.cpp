/*
 * Turns the flat schema table into a tree and answers id lookups on it. BuildTree appends each
 * placed definition along the path of the previous one and indexes the ids last. FindDefinition
 * searches through FindById and hands out a copied subtree, which has no index and is therefore
 * searched by walking. SetDefinition and AddChild drop the indexes that cover the changed node
 * before they change it. A shortage of memory comes back as null or false, except in IndexIds,
 * where it only costs speed.
 */
#include "schema/definition_tree.h"

#include <new>

#include "platform/no_throw_call.h"
#include "schema/schema_table.h"

namespace orvalink {

// A child's level is always above its parent's, but for the root's children,
// and a position's text holds at most 80 components, so the recursions below
// go no deeper than about 80 nodes on a tree that BuildTree made.
DefinitionNode::~DefinitionNode() = default;

bool DefinitionNode::SetDefinition(const ElementDefinition& definition) noexcept {
  ForgetIdIndex();
  // Copying before the old definition is released also lets a caller pass this node's own
  // definition.
  std::unique_ptr<ElementDefinition> copy = definition.Copy();
  if (!copy) return false;
  definition_ = std::move(copy);
  return true;
}

DefinitionNode* DefinitionNode::AddChild(const ElementDefinition& definition) noexcept {
  ForgetIdIndex();
  return AppendChild(definition);
}

DefinitionNode* DefinitionNode::AppendChild(const ElementDefinition& definition) noexcept {
  std::unique_ptr<DefinitionNode> child(new (std::nothrow) DefinitionNode);
  // SetDefinition runs while the child's parent_ is still null, so its ForgetIdIndex stops at the
  // child and leaves the indexes above alone.
  if (!child || !child->SetDefinition(definition)) return nullptr;
  child->parent_ = this;
  if (!NoThrowCall([&] { children_.push_back(std::move(child)); })) return nullptr;
  return children_.back().get();
}

void DefinitionNode::ForgetIdIndex() noexcept {
  // The climb goes up to the root because an index on any ancestor also covers this node.
  for (DefinitionNode* node = this; node != nullptr; node = node->parent_) node->idIndex_.reset();
}

void DefinitionNode::IndexIds() noexcept {
  idIndex_.reset();
  // Out of memory leaves no index: FindById walks the tree instead.
  NoThrowCall([&] {
    auto index = std::make_unique<IdIndex>();
    // Pre-order with an explicit stack; try_emplace keeps the first bearer.
    std::vector<const DefinitionNode*> pending{this};
    while (!pending.empty()) {
      const DefinitionNode* node = pending.back();
      pending.pop_back();
      if (node->definition_) index->try_emplace(node->definition_->id, node);
      // Children are pushed last to first so that the first is popped next. In 1(2(5) 3(5 4)) the
      // visits run 1, 2, 5, 3, 5, 4, and id 5 stays with the node under 2.
      for (auto child = node->children_.rbegin(); child != node->children_.rend(); ++child) {
        pending.push_back(child->get());
      }
    }
    // Stored only once complete: FindById takes a miss in the index as final, so a partial one
    // would hide nodes.
    idIndex_ = std::move(index);
  });
}

const DefinitionNode* DefinitionNode::FindById(int32_t id) const noexcept {
  if (idIndex_) {
    auto found = idIndex_->find(id);
    return found != idIndex_->end() ? found->second : nullptr;
  }
  if (definition_ && definition_->id == id) return this;
  for (const auto& child : children_) {
    if (const DefinitionNode* found = child->FindById(id)) return found;
  }
  return nullptr;
}

std::unique_ptr<DefinitionNode> DefinitionNode::CopySubtree() const noexcept {
  std::unique_ptr<DefinitionNode> copy(new (std::nothrow) DefinitionNode);
  if (!copy) return nullptr;
  if (definition_ && !copy->SetDefinition(*definition_)) return nullptr;
  if (!NoThrowCall([&] { copy->children_.reserve(children_.size()); })) return nullptr;
  for (const auto& child : children_) {
    std::unique_ptr<DefinitionNode> childCopy = child->CopySubtree();
    if (!childCopy) return nullptr;
    childCopy->parent_ = copy.get();
    copy->children_.push_back(std::move(childCopy));  // within the reserve
  }
  return copy;
}

const DefinitionNode* DefinitionNode::FirstChild() const noexcept {
  childCursor_ = 0;
  return children_.empty() ? nullptr : children_.front().get();
}

const DefinitionNode* DefinitionNode::NextChild() const noexcept {
  // The cursor stops at children_.size(), so further calls keep returning null. Without a
  // FirstChild before it, the first call skips child 0.
  if (childCursor_ < children_.size()) ++childCursor_;
  return childCursor_ < children_.size() ? children_[childCursor_].get() : nullptr;
}

bool BuildTree(SchemaTable& table, DefinitionNode* root) noexcept {
  table.SeekRoot();
  const ElementDefinition* first = table.Current();
  if (first == nullptr || !root->SetDefinition(*first)) return false;
  DefinitionNode* current = root;
  for (const ElementDefinition* d = table.Next(); d != nullptr; d = table.Next()) {
    if (d->position.empty()) continue;  // no place in the outline
    // After 1, 1.1 and 1.1.1, position 1.2 has level 2: the climb passes levels 3 and 2 and stops
    // at the root, level 1. The parent_ test ends it at the root even when the root's level is not
    // lower.
    while (current->Level() >= d->Level() && current->parent_ != nullptr)
      current = current->parent_;
    current = current->AppendChild(*d);
    if (current == nullptr) return false;
  }
  // Indexing must follow the last append, since AppendChild does not drop an index. The stored
  // pointers survive growth of the child vectors, which hold only pointers to the nodes.
  root->IndexIds();
  return true;
}

bool FindDefinition(const DefinitionNode& root, int32_t id,
                    std::unique_ptr<DefinitionNode>* copy) noexcept {
  if (root.definition() == nullptr) return false;
  const DefinitionNode* found = root.FindById(id);
  if (found == nullptr) return false;
  std::unique_ptr<DefinitionNode> subtree = found->CopySubtree();
  if (!subtree) return false;
  *copy = std::move(subtree);
  return true;
}

}  // namespace orvalink

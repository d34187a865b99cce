// CompositeElement: the element of type DSE_COMPOSITE, a group of elements,
// and its own iterator over them (IDSE_EP_ITERATOR).
//
// Built on a definition of kind "row" or "root-OID" (the schema's root for
// GetSchema), it builds one element object for each child of its
// definition-tree node when it is built, recursively: the whole element tree
// below it. AddElement appends further elements (the settings elements of a
// settings parent, for instance).
//
// Reference counting: AddRef and Release are passed on to every child before
// the composite changes its own count, so a child's count is the number of
// references held on it or on any element above it, and the tree lives as
// long as its top element or an element below is referenced. A child's
// parent pointer is not a reference.
//
// GetValue fans out to the children with the composite's own IDSECallback
// and reports to the host once, when the last child has completed (at once
// for a composite without children), before GetValue returns; before it
// fans out it reads its scalar children ahead (read_ahead.h), so that the
// scalars of one device share requests. SetValue lets every scalar below
// report for itself. Host's apartment thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "contract/dse_interfaces.h"
#include "elements/element_impl.h"
#include "elements/row_cursor.h"

namespace orvalink {

class DefinitionNode;

// A composite without children reports this refresh time.
inline constexpr INT kNoChildrenRefreshTime = 100000;

class CompositeElement final
    : public ElementImpl<IDSE_COMPOSITE, IID_IDSE_COMPOSITE, IDSE_EP_ITERATOR> {
 public:
  // context: the module's, passed on to every element below; it must
  // outlive them all. node: the definition-tree node to build on (read
  // during construction only; its children become this composite's
  // children). cursor: the row cursor of the collection whose row this
  // composite is, passed on to the scalars and composites below, or null.
  // owner: the element this one is built below, or null for a top-level
  // composite (GetSchema builds one on the engine's root: new
  // CompositeElement(context, &engine->Root(), nullptr, nullptr), then hands
  // out get_ElementIterator). The reference count starts at 0; a child whose
  // element cannot be allocated is left out.
  CompositeElement(ElementContext& context, const DefinitionNode* node,
                   const std::shared_ptr<RowCursor>& cursor, IDSE_ELEMENT* owner) noexcept;
  ~CompositeElement() override;

  // IDSE_ELEMENT (the other slots are ElementImpl's).
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  // The smallest refresh time of the children, kNoChildrenRefreshTime
  // without children.
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  // The enclosing table's id for a composite of a collection's row, else -1;
  // S_OK either way.
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;

  // IDSE_COMPOSITE.
  HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) override;
  // E_INVALIDARG for the composite itself or an element above it, which
  // would make the tree a loop.
  HRESULT STDMETHODCALLTYPE AddElement(IDSE_ELEMENT* pElement) override;

  // IDSE_EP_ITERATOR: one VARIANT per Next whatever the count asked for,
  // VT_EMPTY with S_OK past the end; Clone makes no copy. FindElement
  // searches depth first in child order and finds scalars only.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindElement(INT ElementId, IDSE_ELEMENT** pElement) override;

  // IDSECallback: collects the children's completions.
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) override;

  // ElementObject.
  DSE_ELEMENT_TYPE Type() const noexcept override { return DSE_COMPOSITE; }
  HRESULT Configure(IDSE_ELEMENT* settingsParent) noexcept override;
  DSE_ELEMENT_STATE State() noexcept override;
  ElementOutcome Outcome() noexcept override;
  // For a collection's row: the instance of the row its cursor stands on.
  const OidArray* RowInstance() noexcept override;

  // The children in order; no references added.
  const std::vector<IDSE_ELEMENT*>& children() const { return children_; }

  std::span<IDSE_ELEMENT* const> Owned() noexcept override { return children_; }

 private:
  INT collectionId_ = -1;
  const std::shared_ptr<RowCursor> cursor_;  // a collection's row's, else null
  std::vector<IDSE_ELEMENT*> children_;
  // Position of the iterator: -1 before the first child, never past
  // children_.size().
  int64_t childCursor_ = -1;
  IDSECallback* callback_ = nullptr;  // not counted
  int32_t pending_ = 0;
  // The children the latest GetValue passed on to: those appended since are
  // no part of it.
  int32_t fannedOut_ = 0;
};

// Searches element and, for a composite or collection, the elements below it
// in child order for the first scalar bearing id; *found receives it with one
// reference. S_OK when found, else S_FALSE with *found null. A collection is
// searched through its row only; an element of other origin through its own
// interfaces.
HRESULT FindScalar(IDSE_ELEMENT* element, INT id, IDSE_ELEMENT** found) noexcept;

// Builds the element object for one child node below owner, in context: a
// scalar, composite or collection as ChildType says (element_type.h: the
// type of the first definition in the engine's tree bearing the child's id).
// Null for a child without a definition and when memory runs out. The new
// element's count is 0.
IDSE_ELEMENT* BuildChildElement(ElementContext& context, const DefinitionNode& child,
                                const std::shared_ptr<RowCursor>& cursor,
                                IDSE_ELEMENT* owner) noexcept;

}  // namespace orvalink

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
// for a composite without children), before GetValue returns; SetValue lets
// every scalar below report for itself. Host's apartment thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/dse_interfaces.h"
#include "elements/element_object.h"
#include "elements/row_cursor.h"

namespace orvalink {

class DefinitionNode;

// A composite without children reports this refresh time.
inline constexpr INT kNoChildrenRefreshTime = 100000;

class CompositeElement final : public IDSE_COMPOSITE,
                               public IDSE_EP_ITERATOR,
                               public IDSECallback,
                               public ElementObject {
 public:
  // node: the definition-tree node to build on (read during construction
  // only; its children become this composite's children). cursor: the row
  // cursor of the collection whose row this composite is, passed on to the
  // scalars and composites below, or null. owner: the element this one is
  // built below, or null for a top-level composite (GetSchema builds one on
  // the engine's root: CompositeElement(&engine->Root(), nullptr, nullptr)).
  // The reference count starts at 0; a child whose element cannot be
  // allocated is left out.
  CompositeElement(const DefinitionNode* node, RowCursor* cursor, IDSE_ELEMENT* owner) noexcept;
  ~CompositeElement() override;

  // IUnknown (shared by the three interfaces).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDSE_ELEMENT.
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT* pParent) override;
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) override;
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override;
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) override;
  HRESULT STDMETHODCALLTYPE put_ElementId(INT id) override;
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) override;
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT timeout) override;
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override;
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;

  // IDSE_COMPOSITE.
  HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) override;
  HRESULT STDMETHODCALLTYPE AddElement(IDSE_ELEMENT* pElement) override;

  // IDSE_EP_ITERATOR: one VARIANT per Next whatever the count asked for,
  // VT_EMPTY with S_OK past the end; Clone makes no copy.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindElement(INT ElementId, IDSE_ELEMENT** pElement) override;

  // IDSECallback: collects the children's completions.
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) override;

  // ElementObject.
  IDSE_ELEMENT* Primary() noexcept override { return static_cast<IDSE_COMPOSITE*>(this); }
  DSE_ELEMENT_TYPE Type() const noexcept override { return DSE_COMPOSITE; }
  HRESULT Configure(IDSE_ELEMENT* settingsParent) noexcept override;
  DSE_ELEMENT_STATE State() noexcept override;

  // The children in order; no references added.
  const std::vector<IDSE_ELEMENT*>& children() const { return children_; }

 private:
  LONG volatile refCount_ = 0;
  INT elementId_ = 0;
  INT collectionId_ = -1;
  std::vector<IDSE_ELEMENT*> children_;
  // Position of the iterator: -1 before the first child, never past
  // children_.size().
  int64_t childCursor_ = -1;
  IDSECallback* callback_ = nullptr;  // not counted
  int32_t pending_ = 0;
};

// Searches element and, for a composite or collection, the elements below it
// in child order for the first scalar bearing id; *found receives it with one
// reference. S_OK when found, else S_FALSE with *found null. A collection is
// searched through its row only; an element of other origin through its own
// interfaces.
HRESULT FindScalar(IDSE_ELEMENT* element, INT id, IDSE_ELEMENT** found) noexcept;

// Builds the element object for one child node below owner: a scalar,
// composite or collection as the type of the first definition in the tree
// bearing the child's id says (learnt through a temporary standalone
// element). Null when memory runs out. The new element's count is 0.
IDSE_ELEMENT* BuildChildElement(const DefinitionNode& child, RowCursor* cursor,
                                IDSE_ELEMENT* owner) noexcept;

}  // namespace orvalink

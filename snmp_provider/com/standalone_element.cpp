// StandaloneElement; see standalone_element.h.
#include "com/standalone_element.h"

#include <new>

#include "elements/collection_element.h"
#include "elements/composite_element.h"
#include "elements/element_context.h"
#include "elements/element_impl.h"
#include "elements/element_type.h"
#include "elements/scalar_element.h"
#include "engine/provider_engine.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"

namespace orvalink {

// Binding and building are separate steps that meet in three members. put_ElementId looks the id
// up in the engine's tree and records the node, type, id and description; QueryUnlisted later
// copies that node's subtree and builds the requested element from the copy. Later requests reuse
// the copy until the next successful binding drops it.
StandaloneElement::StandaloneElement(ElementContext& context) noexcept
    : ComObject(CountedInContext(context)), context_(context) {}

StandaloneElement::~StandaloneElement() = default;

HRESULT StandaloneElement::QueryUnlisted(REFIID riid, void** ppv) noexcept {
  const bool asksForElement = IsEqualIID(riid, IID_IDSE_SCALAR) ||
                              IsEqualIID(riid, IID_IDSE_COMPOSITE) ||
                              IsEqualIID(riid, IID_IDSE_COLLECTION);
  // The copy is made once per binding. If it fails, definition_ stays null, so the next request
  // tries again.
  if (asksForElement && bound_ != nullptr && definition_ == nullptr) {
    definition_ = bound_->CopySubtree();
    if (definition_ == nullptr) return E_OUTOFMEMORY;
  }
  const DefinitionNode* node = definition_.get();
  // The interface asked for picks the class built; elementType_ is not consulted. Each request
  // builds another object, so two queries for IDSE_SCALAR give two scalars.
  if (IsEqualIID(riid, IID_IDSE_SCALAR)) {
    auto* scalar = new (std::nothrow) ScalarElement(context_, node, nullptr, nullptr);
    return platform::HandOut(scalar, riid, ppv);
  }
  if (IsEqualIID(riid, IID_IDSE_COMPOSITE)) {
    if (node == nullptr) return E_NOINTERFACE;
    auto* composite = new (std::nothrow) CompositeElement(context_, node, nullptr, nullptr);
    return platform::HandOut(composite, riid, ppv);
  }
  if (IsEqualIID(riid, IID_IDSE_COLLECTION)) {
    if (node == nullptr) return E_NOINTERFACE;
    auto* collection = new (std::nothrow) CollectionElement(context_, node, nullptr);
    return platform::HandOut(collection, riid, ppv);
  }
  return E_NOINTERFACE;
}

HRESULT StandaloneElement::SetParent(IDSE_ELEMENT*) { return E_NOTIMPL; }
HRESULT StandaloneElement::GetValue(IDSECallback*) { return E_NOTIMPL; }
HRESULT StandaloneElement::SetValue(IDSECallback*) { return E_NOTIMPL; }
HRESULT StandaloneElement::Abort() { return S_OK; }

HRESULT StandaloneElement::get_ElementParent(IDSE_ELEMENT** pParent) {
  return WriteOut(pParent, nullptr);
}

HRESULT StandaloneElement::get_ElementType(DSE_ELEMENT_TYPE* pType) {
  return WriteOut(pType, elementType_);
}

HRESULT StandaloneElement::get_ElementId(INT* pType) { return WriteOut(pType, elementId_); }

HRESULT StandaloneElement::put_ElementId(INT id) {
  ProviderEngine* engine = context_.engine;
  // Both S_FALSE exits come before the first assignment, so a failed call leaves an earlier
  // binding whole.
  if (engine == nullptr) return S_FALSE;
  // The engine's FindDefinition without its copy: QueryInterface copies.
  const DefinitionNode* node = BoundNode(engine->Root(), id);
  if (node == nullptr) return S_FALSE;
  elementType_ = ElementTypeOfKind(node->definition()->kind);
  bound_ = node;
  // Without this reset the next request would find a copy present and build from the previous id:
  // bind 5, query, bind 7, query would still give 5's subtree.
  definition_.reset();
  elementId_ = id;
  description_ = ElementDescription::Of(node->definition());
  return S_OK;
}

HRESULT StandaloneElement::get_RefreshTime(INT* pTime) { return WriteOut(pTime, 0); }

HRESULT StandaloneElement::get_ElementTimeout(INT* pTimeout) { return WriteOut(pTimeout, 0); }

// The value is accepted and dropped: after putting 500, get_ElementTimeout still gives 0.
HRESULT StandaloneElement::put_ElementTimeout(INT) { return S_OK; }

HRESULT StandaloneElement::get_ElementState(DSE_ELEMENT_STATE* pState) {
  return WriteOut(pState, DSE_ELEMENT_NO_ERROR);
}

HRESULT StandaloneElement::get_ElementCollectionID(INT*) { return E_NOTIMPL; }

}  // namespace orvalink

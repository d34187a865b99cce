// StandaloneElement: the object of the creatable class DSE_SNMPElement. A
// holder of an element id binds it to the id's definition (put_ElementId),
// learns the element's type, and asks it by QueryInterface for IDSE_SCALAR,
// IDSE_COMPOSITE or IDSE_COLLECTION: each such request builds a new, separate
// element object of that kind on the definition and hands it out. The object
// itself carries out no SNMP operation.
//
// The object owns a private copy of the definition-tree node of its id with
// the whole subtree below it, made when the first element object is asked
// for: binding an id and reading the type, as the module does for every
// child while it builds a tree, copy nothing. The elements it hands out take
// what they need while they are built and never refer back to it, so they
// outlive it; it keeps no reference to them. It is built with the module's
// element context and hands it to the elements it builds. It describes its
// bound definition through IDSE_ELEMENT_INFO(2), standing on no row, its
// outcome always ok. Host's
// apartment thread only.
#pragma once

#include <memory>

#include "contract/dse_interfaces.h"
#include "elements/element_context.h"
#include "elements/element_description.h"
#include "platform/com_object.h"

namespace orvalink {

class DefinitionNode;

class StandaloneElement final
    : public platform::ComObject<
          CountedInContext, platform::Exposes<IDSE_ELEMENT, IID_IDSE_ELEMENT>,
          platform::Exposes<ElementInfoImpl, IID_IDSE_ELEMENT_INFO, IID_IDSE_ELEMENT_INFO2>> {
 public:
  // Without a definition: id 0, type DSE_SCALAR. context: the module's (its
  // engine's tree holds the definitions; the elements handed out are built
  // in it); it must outlive the object and those elements. The reference
  // count starts at 0; the object counts in the context's live objects while
  // it lives.
  explicit StandaloneElement(ElementContext& context) noexcept;
  ~StandaloneElement() override;

  // E_NOTIMPL: the object reads and writes nothing itself.
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT* pParent) override;
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) override;
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override;
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) override;
  // Binds the object to the first definition in pre-order bearing id: S_OK.
  // S_FALSE, changing nothing, when no definition bears it.
  HRESULT STDMETHODCALLTYPE put_ElementId(INT id) override;
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) override;
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT timeout) override;
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override;
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;
  // IDSE_ELEMENT_INFO2 is ElementInfoImpl's: the bound definition (none
  // before put_ElementId), standing on no row, no exchanges, outcome ok.

 private:
  // QueryInterface answers IUnknown and IDSE_ELEMENT with this object,
  // IDSE_ELEMENT_INFO and IDSE_ELEMENT_INFO2 with its description. Here:
  // IDSE_SCALAR, IDSE_COMPOSITE, IDSE_COLLECTION give a new element object of
  // that kind built on the definition copy (a scalar may be built without
  // one; a composite or a collection without one gives E_NOINTERFACE);
  // E_OUTOFMEMORY when the new object cannot be allocated.
  HRESULT QueryUnlisted(REFIID riid, void** ppv) noexcept override;

  ElementContext& context_;
  INT elementId_ = 0;
  // The engine's node of the bound id (not owned: the engine's tree stays,
  // unchanged, while the module is loaded), and the private copy of its
  // subtree once an element object was asked for.
  const DefinitionNode* bound_ = nullptr;
  std::unique_ptr<DefinitionNode> definition_;
  DSE_ELEMENT_TYPE elementType_ = DSE_SCALAR;
};

}  // namespace orvalink

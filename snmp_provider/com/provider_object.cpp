// ProviderObject; see provider_object.h.
#include "com/provider_object.h"

#include <new>

#include "com/module_state.h"
#include "elements/composite_element.h"
#include "engine/provider_engine.h"
#include "platform/sync.h"
#include "schema/definition_tree.h"

namespace orvalink {

ProviderObject::ProviderObject() noexcept { ObjectCreated(); }

ProviderObject::~ProviderObject() { ObjectDestroyed(); }

HRESULT ProviderObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDSE_EP)) return E_NOINTERFACE;
  *ppv = static_cast<IDSE_EP*>(this);
  AddRef();
  return S_OK;
}

ULONG ProviderObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG ProviderObject::Release() {
  LONG left = InterlockedDecrement(&refCount_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ProviderObject::GetSchema(IDSE_EP_ITERATOR** ppSchema) {
  if (ppSchema == nullptr) return E_POINTER;
  *ppSchema = nullptr;
  ProviderEngine* engine = ModuleEngine();
  // The root carries a definition only once the engine built its tree.
  if (engine == nullptr || engine->Root().definition() == nullptr) return E_FAIL;
  auto* top =
      new (std::nothrow) CompositeElement(ModuleContext(), &engine->Root(), nullptr, nullptr);
  if (top == nullptr) return E_OUTOFMEMORY;
  // The composite starts at 0; the iterator reference becomes the tree's only
  // one, so its final Release destroys the tree.
  return top->get_ElementIterator(ppSchema);
}

}  // namespace orvalink

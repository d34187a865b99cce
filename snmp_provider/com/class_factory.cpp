// ProviderFactory and ElementFactory; see class_factory.h.
#include "com/class_factory.h"

#include <new>

#include "com/module_state.h"
#include "com/provider_object.h"
#include "com/standalone_element.h"

namespace orvalink {

// Creates COM objects along one shared path: CreateInstance clears the caller's pointer, refuses
// aggregation and passes whatever the subclass's NewObject made to HandOut.
HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  return platform::HandOut(NewObject(), riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ModuleLock();
  } else {
    ModuleUnlock();
  }
  return S_OK;
}

IUnknown* ProviderFactory::NewObject() noexcept {
  // Nothrow new gives null when memory runs out, and the cast keeps it null for HandOut to answer.
  return static_cast<IDSE_EP*>(new (std::nothrow) ProviderObject);
}

IUnknown* ElementFactory::NewObject() noexcept {
  return static_cast<IDSE_ELEMENT*>(new (std::nothrow) StandaloneElement(ModuleContext()));
}

}  // namespace orvalink

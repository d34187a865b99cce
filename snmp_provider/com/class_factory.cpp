// ProviderFactory and ElementFactory; see class_factory.h.
#include "com/class_factory.h"

#include <new>

#include "com/module_state.h"
#include "com/provider_object.h"
#include "com/standalone_element.h"
#include "platform/sync.h"

namespace orvalink {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG ClassFactory::Release() {
  LONG left = InterlockedDecrement(&refCount_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  IUnknown* object = NewObject();
  if (object == nullptr) return E_OUTOFMEMORY;
  // The object starts at 0: hold it at 1 across the QueryInterface so that
  // a refusal destroys it and a success leaves the caller's reference only.
  object->AddRef();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

HRESULT ClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    ModuleLock();
  } else {
    ModuleUnlock();
  }
  return S_OK;
}

ProviderFactory* ProviderFactory::Create() noexcept { return new (std::nothrow) ProviderFactory; }

IUnknown* ProviderFactory::NewObject() noexcept {
  return static_cast<IDSE_EP*>(new (std::nothrow) ProviderObject);
}

ElementFactory* ElementFactory::Create() noexcept { return new (std::nothrow) ElementFactory; }

IUnknown* ElementFactory::NewObject() noexcept {
  return static_cast<IDSE_ELEMENT*>(new (std::nothrow) StandaloneElement(ModuleContext()));
}

}  // namespace orvalink

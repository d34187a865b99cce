// Loading the provider module by path; see host/provider_module.h.
#include "host/provider_module.h"

#include "paths/path_text.h"

namespace host {

using platform::ComPtr;
namespace {

// An export as the function type the caller expects. GetProcAddress gives a
// generic function pointer; passing through void (*)() keeps the conversion
// explicit.
template <class Fn>
Fn Export(HMODULE module, const char* name) {
  FARPROC proc = GetProcAddress(module, name);
  // A missing export stays null through both casts, so callers test the result before calling it.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

std::unique_ptr<ProviderModule> ProviderModule::Load(const std::string& path, std::string* error) {
  HMODULE module = orvalink::LoadModule(path);
  if (module == nullptr) {
    if (error != nullptr) {
      *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    }
    return nullptr;
  }
  auto getClassObject = Export<GetClassObjectFn>(module, "DllGetClassObject");
  if (getClassObject == nullptr) {
    // No ProviderModule owns the handle yet, so it is freed by hand; once the object below exists,
    // its destructor does this.
    FreeLibrary(module);
    if (error != nullptr) *error = path + " does not export DllGetClassObject";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<ProviderModule> loaded(new ProviderModule(module));
  loaded->getClassObject_ = getClassObject;
  return loaded;
}

ProviderModule::~ProviderModule() { FreeLibrary(module_); }

HRESULT ProviderModule::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // With the pointer nulled first, an export that fails without writing it still leaves the caller
  // null.
  return getClassObject_(clsid, iid, ppv);
}

// Looks the export up on each call and answers absent when there is none; only DllGetClassObject
// is required and kept from Load.
HRESULT ProviderModule::CallExport(const char* name, HRESULT absent) {
  auto function = Export<NoArgumentFn>(module_, name);
  return function != nullptr ? function() : absent;
}

// S_FALSE is COM's answer for "still in use", so a module without the export counts as not ready
// to unload.
HRESULT ProviderModule::CanUnloadNow() { return CallExport("DllCanUnloadNow", S_FALSE); }
HRESULT ProviderModule::RegisterServer() { return CallExport("DllRegisterServer", E_NOTIMPL); }
HRESULT ProviderModule::UnregisterServer() { return CallExport("DllUnregisterServer", E_NOTIMPL); }

HRESULT ProviderModule::Create(REFCLSID clsid, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  // Turns a success code that came without a factory into an error instead of a call through null.
  if (!factory) return E_POINTER;
  // The null outer object means no aggregation. The factory is released on return, while the new
  // object lives on by its own reference.
  return factory->CreateInstance(nullptr, iid, ppv);
}

HRESULT ProviderModule::CreateProvider(IDSE_EP** out) {
  // The cast holds only while the IID passed names the interface out points to; change both
  // together.
  return Create(CLSID_DSE_Provider, IID_IDSE_EP, reinterpret_cast<void**>(out));
}

HRESULT ProviderModule::CreateElement(IDSE_ELEMENT** out) {
  return Create(CLSID_DSE_SNMPElement, IID_IDSE_ELEMENT, reinterpret_cast<void**>(out));
}

}  // namespace host

// ProviderModule: the provider module loaded straight from its file, without
// the registry, for hosts given a module path and for tests of the built
// module. It reaches the module only through its exports (DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer), as COM would.
//
// The module stays loaded while the ProviderModule lives; destroy it only
// after every object obtained from the module has been released, including
// a SettingsParent the module added its settings elements to. Used on the
// host's apartment thread.
#pragma once

#include <memory>
#include <string>

#include "contract/dse_interfaces.h"
#include "platform/com_ptr.h"
#include "platform/module.h"

namespace host {

class ProviderModule {
 public:
  // Loads the module at path (path text, paths/path_text.h: UTF-8 on
  // Windows). Null, with a description in *error when given, when it cannot
  // be loaded or does not export DllGetClassObject.
  static std::unique_ptr<ProviderModule> Load(const std::string& path,
                                              std::string* error = nullptr);

  ProviderModule(const ProviderModule&) = delete;
  ProviderModule& operator=(const ProviderModule&) = delete;
  ~ProviderModule();

  HMODULE handle() const { return module_; }

  // The module's DllGetClassObject; *ppv is null on failure.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
  // The module's DllCanUnloadNow; S_FALSE when it does not export one.
  HRESULT CanUnloadNow();
  // DllRegisterServer / DllUnregisterServer; E_NOTIMPL when not exported.
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

  // A new object of the class through the module's class object:
  // DSE_Provider as IDSE_EP, DSE_SNMPElement as IDSE_ELEMENT (which the
  // module serves only after a DSE_Provider class object was handed out).
  // *out carries one reference, or is null on failure; a ComPtr's put() or
  // & serves.
  HRESULT CreateProvider(IDSE_EP** out);
  HRESULT CreateElement(IDSE_ELEMENT** out);

 private:
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();

  explicit ProviderModule(HMODULE module) : module_(module) {}
  HRESULT Create(REFCLSID clsid, REFIID iid, void** ppv);
  HRESULT CallExport(const char* name, HRESULT absent);

  HMODULE module_;
  GetClassObjectFn getClassObject_ = nullptr;
};

}  // namespace host

// A module registered in a registry of the test's own: the module at the
// given path is loaded, its DllRegisterServer run with ORVALINK_REGISTRY
// naming a new temporary file, and the module unloaded again, so that COM
// finds it only through the registry. The registry goes when the object
// does.
//
//   RegisteredModule provider(kProviderModulePath);
//   ASSERT_EQ(provider.result(), S_OK);
//   CLSIDFromProgID(u"Orvalink.DSE_Provider", &clsid); ...
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/module.h"
#include "temporary_registry.h"

// Loads the module at path, runs its export (DllRegisterServer or
// DllUnregisterServer) and unloads it. E_FAIL when the module does not load
// or lacks the export.
inline HRESULT RunRegistrationExport(const std::string& path, const char* name) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return E_FAIL;
  using Export = HRESULT (*)();
  auto run = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  HRESULT hr = run ? run() : E_FAIL;
  FreeLibrary(module);
  return hr;
}

class RegisteredModule {
 public:
  explicit RegisteredModule(std::string path)
      : path_(std::move(path)), result_(RunRegistrationExport(path_, "DllRegisterServer")) {}

  // What DllRegisterServer returned.
  HRESULT result() const { return result_; }
  HRESULT Unregister() const { return RunRegistrationExport(path_, "DllUnregisterServer"); }
  const TemporaryRegistry& registry() const { return registry_; }

 private:
  TemporaryRegistry registry_;  // first: the export runs in it
  std::string path_;
  HRESULT result_;
};

// A module registered for a test: the module at the given path is loaded,
// its DllRegisterServer run and the module unloaded again, so that COM finds
// it only through the registry. On the POSIX stand-in it registers into a
// registry file of the test's own (ORVALINK_REGISTRY names a new temporary
// file), which goes when the object does; in the Windows build into Wine's
// registry, from which the object removes the module's classes again (the
// tests hold ctest's registry lock).
//
//   RegisteredModule provider(kProviderModulePath);
//   ASSERT_EQ(provider.result(), S_OK);
//   CLSIDFromProgID(OLESTR("Orvalink.DSE_Provider"), &clsid); ...
#pragma once

#include <string>
#include <utility>

#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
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
#ifdef _WIN32
  ~RegisteredModule() { Unregister(); }
#endif
  RegisteredModule(const RegisteredModule&) = delete;
  RegisteredModule& operator=(const RegisteredModule&) = delete;

  // What DllRegisterServer returned.
  HRESULT result() const { return result_; }
  HRESULT Unregister() const { return RunRegistrationExport(path_, "DllUnregisterServer"); }

 private:
#ifndef _WIN32
  TemporaryRegistry registry_;  // first: the export runs in it
#endif
  std::string path_;
  HRESULT result_;
};

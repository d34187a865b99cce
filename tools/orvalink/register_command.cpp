// `orvalink register` and `orvalink unregister`: the module's own
// DllRegisterServer or DllUnregisterServer, and where the registry is.
#include <cstdio>
#include <memory>
#include <string>

#include "command_output.h"
#include "commands.h"
#include "host/provider_module.h"
#include "provider_loader.h"

namespace orvalink::cli {
namespace {

enum class Registration { kAdd, kRemove };

// The module is the one given, else (to remove) the registered one, else the
// default one.
ExitCode ChangeRegistration(const Options& options, Registration change) {
  const bool remove = change == Registration::kRemove;
  std::string path = options.modulePath;
  if (path.empty() && remove) path = RegisteredModulePath();
  if (path.empty()) path = DefaultModulePath();
  path = AbsolutePath(path);
  std::string error;
  std::unique_ptr<host::ProviderModule> module = host::ProviderModule::Load(path, &error);
  if (!module) {
    Fail(error);
    return kExitNoProvider;
  }
  HRESULT hr = remove ? module->UnregisterServer() : module->RegisterServer();
  module.reset();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(remove ? "DllUnregisterServer" : "DllRegisterServer") + " of " + path + " failed (" + code +
         "); the registry is " + RegistryLocation());
    return kExitFailed;
  }
  Print(remove ? "unregistered " + path + " from " + RegistryLocation() + "\n"
               : "registered " + path + " in " + RegistryLocation() + "\n");
  return kExitOk;
}

}  // namespace

ExitCode RunRegister(const Options& options) { return ChangeRegistration(options, Registration::kAdd); }

ExitCode RunUnregister(const Options& options) { return ChangeRegistration(options, Registration::kRemove); }

}  // namespace orvalink::cli

// `orvalink register` and `orvalink unregister`: the module's own
// DllRegisterServer or DllUnregisterServer, and where the registry is.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "device/provider_loader.h"
#include "host/provider_module.h"
#include "output/command_output.h"
#include "paths/path_text.h"
#include "registry/provider_registration.h"

namespace orvalink::cli {
namespace {

std::string HresultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

// Calls the module's DllRegisterServer or DllUnregisterServer.
ExitCode CallModule(const std::string& path, bool remove) {
  std::string error;
  std::unique_ptr<host::ProviderModule> module = host::ProviderModule::Load(path, &error);
  if (!module) {
    Fail(error);
    return kExitNoProvider;
  }
  HRESULT hr = remove ? module->UnregisterServer() : module->RegisterServer();
  module.reset();
  if (FAILED(hr)) {
    Fail(std::string(remove ? "DllUnregisterServer" : "DllRegisterServer") + " of " + path +
         " failed (" + HresultText(hr) + "); the registry is " + RegistryLocation());
    return kExitFailed;
  }
  Print(remove ? "unregistered " + path + " from " + RegistryLocation() + "\n"
               : "registered " + path + " in " + RegistryLocation() + "\n");
  return kExitOk;
}

}  // namespace

ExitCode RunRegister(const Options& options) {
  return CallModule(
      AbsolutePath(options.modulePath.empty() ? DefaultModulePath() : options.modulePath), false);
}

// The module named, else the registered one. A registration whose module
// file is gone cannot be undone by the module: its keys are removed as its
// DllUnregisterServer would remove them.
ExitCode RunUnregister(const Options& options) {
  const std::string registered = RegisteredModulePath();
  if (registered.empty()) {
    Print("nothing was registered in " + RegistryLocation() + "\n");
    return kExitOk;
  }
  const std::string path =
      AbsolutePath(options.modulePath.empty() ? registered : options.modulePath);
  std::error_code ec;
  if (options.modulePath.empty() && !std::filesystem::exists(FilePath(path), ec)) {
    HRESULT hr = UnregisterServer();
    if (FAILED(hr)) {
      Fail("the registration of " + path + " (which is gone) could not be removed from " +
           RegistryLocation() + " (" + HresultText(hr) + ")");
      return kExitFailed;
    }
    Print("removed the registration of " + path + ", which is gone, from " + RegistryLocation() +
          "\n");
    return kExitOk;
  }
  return CallModule(path, true);
}

}  // namespace orvalink::cli

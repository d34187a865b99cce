// Finding and loading the provider module, as a host does: through the
// registry (CoCreateInstance of the ProgID Orvalink.DSE_Provider) when the
// class is registered, or from a module file (LoadLibrary and its
// DllGetClassObject) when one is named or none is registered.
//
// A LoadedProvider owns, in the order it releases them, the provider object,
// the module loaded by path, and the COM initialisation of the thread; every
// object obtained from the provider must be released before it is destroyed.
// Used on the program's one thread.
#pragma once

#include <memory>
#include <string>

#include "contract/dse_interfaces.h"
#include "host/com_ptr.h"
#include "host/provider_module.h"

namespace orvalink::cli {

class LoadedProvider {
 public:
  // Creates the provider: from modulePath when it is not empty, else from the
  // registered module, else from DefaultModulePath(). Null with a message in
  // *error when the module cannot be loaded or gives no provider object;
  // *moduleLoaded then tells whether the module itself loaded (and refused
  // to give a provider, as it does when its map files do not load).
  static std::unique_ptr<LoadedProvider> Load(const std::string& modulePath, std::string* error,
                                              bool* moduleLoaded);

  LoadedProvider(const LoadedProvider&) = delete;
  LoadedProvider& operator=(const LoadedProvider&) = delete;
  ~LoadedProvider();

  IDSE_EP* provider() const { return provider_.get(); }
  // The module file in use (its folder holds the map files).
  const std::string& modulePath() const { return modulePath_; }
  // "registered" or "by path".
  const char* how() const { return registered_ ? "registered" : "by path"; }

 private:
  LoadedProvider() = default;

  bool comInitialised_ = false;
  std::unique_ptr<host::ProviderModule> module_;
  host::ComPtr<IDSE_EP> provider_;
  std::string modulePath_;
  bool registered_ = false;
};

// The module a host finds without being told: orvalink_provider.so (.dll on
// Windows) beside this program, else in the module's install folder seen
// from the program's (../lib/orvalink/ by default). The first path when
// neither exists.
std::string DefaultModulePath();

// The InprocServer32 path registered for DSE_Provider; empty when the class
// is not registered.
std::string RegisteredModulePath();

// The module Load uses for modulePath: it when not empty, else the
// registered one, else DefaultModulePath().
std::string ResolveModulePath(const std::string& modulePath);

// Where registration is kept, for messages: the registry file of the
// current user on Linux, HKEY_CLASSES_ROOT on Windows.
std::string RegistryLocation();

// The folder part of a file path; "." for a bare file name.
std::string DirectoryOf(const std::string& path);

// An absolute form of path (unchanged when it cannot be had).
std::string AbsolutePath(const std::string& path);

}  // namespace orvalink::cli

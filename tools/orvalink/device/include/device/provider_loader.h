// Finding and loading the provider module, as a host does: from a module
// file (LoadLibrary and its DllGetClassObject), by default the one installed
// beside the program, or through the registry (CoCreateInstance of the
// ProgID Orvalink.DSE_Provider) when asked to, which proves that the
// registration works.
//
// A LoadedProvider owns, in the order it releases them, the provider object,
// the module loaded by path, and the COM initialisation of the thread; every
// object obtained from the provider must be released before it is destroyed.
// Used on the program's one thread.
#pragma once

#include <memory>
#include <string>

#include "contract/dse_interfaces.h"
#include "host/provider_module.h"
#include "platform/com_ptr.h"

namespace orvalink::cli {

// Where the module in use came from.
enum class ModuleSource {
  kBeside,    // DefaultModulePath(): beside the program, or its install folder
  kOption,    // --module PATH
  kRegistry,  // --registered: the class registered for the ProgID
};

// "beside", "option", "registry": the source as the JSON names it.
const char* ModuleSourceName(ModuleSource source);

class LoadedProvider {
 public:
  // Creates the provider from the module source names: modulePath for
  // kOption, the registered class for kRegistry, DefaultModulePath() for
  // kBeside. Null with a message in *error when the module cannot be loaded
  // or gives no provider object; *moduleLoaded then tells whether the module
  // itself loaded (and refused to give a provider, as it does when its map
  // files do not load).
  static std::unique_ptr<LoadedProvider> Load(ModuleSource source, const std::string& modulePath,
                                              std::string* error, bool* moduleLoaded);

  LoadedProvider(const LoadedProvider&) = delete;
  LoadedProvider& operator=(const LoadedProvider&) = delete;
  ~LoadedProvider();

  IDSE_EP* provider() const { return provider_.get(); }
  // The module file in use (its folder holds the map files).
  const std::string& modulePath() const { return modulePath_; }
  ModuleSource source() const { return source_; }

 private:
  LoadedProvider() = default;

  bool comInitialised_ = false;
  std::unique_ptr<host::ProviderModule> module_;
  platform::ComPtr<IDSE_EP> provider_;
  std::string modulePath_;
  ModuleSource source_ = ModuleSource::kBeside;
};

// The module a host finds without being told: orvalink_provider.so (.dll on
// Windows) beside this program, else in the module's install folder seen
// from the program's (../lib/orvalink/ by default). The first path when
// neither exists.
std::string DefaultModulePath();

// The InprocServer32 path registered for DSE_Provider; empty when the class
// is not registered.
std::string RegisteredModulePath();

// The module file a source stands for (modulePath for kOption), absolute;
// for kRegistry the registered path, empty when nothing is registered.
std::string ModulePathOf(ModuleSource source, const std::string& modulePath);

// The folder of DefaultModulePath(), where its map files lie: what
// check-maps and maps from-mib use when no folder is named.
std::string DefaultMapDirectory();

// Where registration is kept, for messages: the registry file of the
// current user on Linux, HKEY_CLASSES_ROOT on Windows.
std::string RegistryLocation();

// The folder part of a file path; "." for a bare file name.
std::string DirectoryOf(const std::string& path);

// An absolute form of path (unchanged when it cannot be had).
std::string AbsolutePath(const std::string& path);

}  // namespace orvalink::cli

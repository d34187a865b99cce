// The black-box fixture of the provider module: a private copy of the built
// module, with a chosen folder of map files beside it, loaded as a host
// loads an in-process server and driven only through its four exports.
//
// Each LoadedModule lives in a fresh temporary folder, so each is a module
// instance of its own (its own engine, counters and flags); it is unloaded
// and its folder removed when the object goes.
//
//   module_test::LoadedModule module(module_test::DefaultMapFolder());
//   ASSERT_TRUE(module.loaded()) << module.error();
//   ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
//   EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
//
// Used on one thread, the test's (the module's objects belong to it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <source_location>
#include <string>

#include "contract/dse_interfaces.h"
#include "host/provider_module.h"
#include "platform/com.h"
#include "platform/com_ptr.h"
#include "platform/module.h"

namespace agents {
class TempDir;
}

namespace module_test {

// tests/data/module/<name>: a folder of fixture map files.
std::string MapFolder(const std::string& name);
// The default map files the product ships (maps/).
std::string DefaultMapFolder();
// The built module that LoadedModule copies.
std::string BuiltModulePath();

class LoadedModule {
 public:
  // Copies the built module (on Windows with the snmp_client.dll it loads)
  // and every *.txt file of mapFolder (none for an empty string) into a new
  // temporary folder, or into its subfolder
  // folderName (path text: UTF-8 on Windows) when one is given, and loads
  // the copy. Check loaded() before use.
  explicit LoadedModule(const std::string& mapFolder, const std::string& folderName = "");
  // Unloads the module if still loaded and removes the folder.
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool loaded() const { return module_ != nullptr; }
  // Why the copy or the load failed.
  const std::string& error() const { return error_; }
  // The temporary folder, and the copy's own path (path text).
  const std::string& folder() const;
  const std::string& path() const { return path_; }

  // The loaded module, reached through its exports. REQUIRES: loaded().
  host::ProviderModule* operator->() const { return module_.get(); }
  HMODULE handle() const { return module_ ? module_->handle() : nullptr; }
  // The module's DllGetClassObject called as it stands, *object untouched
  // before the call (ProviderModule nulls it first), for tests of what the
  // module itself writes there.
  HRESULT RawGetClassObject(REFCLSID clsid, REFIID iid, void** object) const;

  // The class object of clsid as IClassFactory; empty, with a failure
  // reported at the caller's line, when refused.
  platform::ComPtr<IClassFactory> ClassObject(
      REFCLSID clsid, std::source_location where = std::source_location::current()) const;
  // A new provider object; empty, with a failure at the caller's line, when
  // any step fails.
  platform::ComPtr<IDSE_EP> CreateProvider(
      std::source_location where = std::source_location::current()) const;
  // The iterator of a new schema tree from a new provider object (released
  // again); empty, with a failure at the caller's line, when any step fails.
  platform::ComPtr<IDSE_EP_ITERATOR> Schema(
      std::source_location where = std::source_location::current()) const;

  // Unloads the module now; nothing of it may be used afterwards.
  void Unload() { module_.reset(); }
  // Whether the process still has the copy mapped (after Unload, false
  // unless something pins it in memory).
  bool StillMapped() const;

 private:
  std::unique_ptr<agents::TempDir> dir_;
  std::string path_;
  std::string error_;
  std::unique_ptr<host::ProviderModule> module_;
};

// The threads the process runs now; -1 where that cannot be told.
int ThreadCount();

// Expects the process's thread count back at before, given a little time to
// settle (a joined thread leaves /proc a moment after the join returns).
// Windows' own pools start and keep threads of theirs when modules load, so
// there the count tells nothing and is not checked; a thread of the module's
// would keep the module mapped, which tests check on both builds.
void ExpectThreadsBackTo(int before, std::source_location where = std::source_location::current());

}  // namespace module_test

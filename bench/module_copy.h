// ModuleCopy: a copy of the built provider module in a temporary folder of
// its own with map files beside it, loaded as a host loads it, for the
// benchmarks that drive the module through its exports. The module, and the
// provider object made from it, go with the object. Made and destroyed on
// one thread; the provider may be used from others while it lives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "agents/temp_dir.h"
#include "contract/dse_interfaces.h"
#include "host/provider_module.h"
#include "platform/com_ptr.h"

namespace bench {

class ModuleCopy {
 public:
  // Map files: every *.txt file of mapFolder; the default map files of the
  // source tree for "".
  explicit ModuleCopy(const std::string& mapFolder = "") : dir_("bench-module") {
    namespace fs = std::filesystem;
    const fs::path from =
        mapFolder.empty() ? fs::path(ORVALINK_SOURCE_DIR) / "maps" : fs::path(mapFolder);
    std::error_code failure;
    for (fs::directory_iterator it(from, failure), end; !failure && it != end;
         it.increment(failure)) {
      if (it->path().extension() == ".txt")
        fs::copy_file(it->path(), dir_.path() / it->path().filename(), failure);
    }
    Load();
  }
  // Map files: hrMap as HRMap.txt, and the four others without definitions.
  static std::unique_ptr<ModuleCopy> WithHrMap(const std::string& hrMap) {
    std::unique_ptr<ModuleCopy> copy(new ModuleCopy(Tag()));
    for (const char* file :
         {"HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt"}) {
      copy->dir_.WriteFile(file, std::string(file) == "HRMap.txt" ? hrMap : "-- empty\n");
    }
    copy->Load();
    return copy;
  }
  ~ModuleCopy() {
    provider_.reset();
    module_.reset();
  }
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  // The provider object, made once; null with error() on failure.
  IDSE_EP* Provider() {
    if (!provider_ && module_ && FAILED(module_->CreateProvider(provider_.put()))) {
      error_ = "no provider object";
    }
    return provider_.get();
  }
  // The loaded module; null with error() when the copy did not load.
  host::ProviderModule* module() const { return module_.get(); }
  const std::string& error() const { return error_; }

 private:
  struct Tag {};
  explicit ModuleCopy(Tag) : dir_("bench-module") {}

  void Load() {
    namespace fs = std::filesystem;
    const fs::path built(ORVALINK_PROVIDER_MODULE);
    const fs::path copy = fs::path(dir_.path()) / built.filename();
    std::error_code failure;
    fs::copy_file(built, copy, failure);
    module_ = host::ProviderModule::Load(copy.string(), &error_);
  }

  agents::TempDir dir_;
  std::string error_;
  std::unique_ptr<host::ProviderModule> module_;
  platform::ComPtr<IDSE_EP> provider_;
};

}  // namespace bench

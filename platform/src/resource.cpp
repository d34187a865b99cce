// Resources that platform_embed_resource built into modules: each generated
// source registers its blob here while its module is loaded.
#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <list>
#include <mutex>
#include <string>

#include "platform/internal/embedded_resource.h"
#include "platform/module.h"

namespace {

// A resource type or name: a number, or a string compared without case.
struct ResourceId {
  bool isNumber = true;
  WORD number = 0;
  std::string text;

  static ResourceId From(LPCSTR value) {
    ResourceId id;
    if (IS_INTRESOURCE(value)) {
      id.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
    } else if (value[0] == '#' && value[1] != '\0') {  // "#1" means the number 1
      char* end = nullptr;
      unsigned long n = std::strtoul(value + 1, &end, 10);
      if (*end == '\0' && n <= 0xFFFF) {
        id.number = static_cast<WORD>(n);
      } else {
        id.isNumber = false;
        id.text = value;
      }
    } else {
      id.isNumber = false;
      id.text = value;
    }
    return id;
  }

  bool operator==(const ResourceId& other) const {
    if (isNumber != other.isNumber) return false;
    return isNumber ? number == other.number : strcasecmp(text.c_str(), other.text.c_str()) == 0;
  }
};

struct Resource {
  HMODULE module;
  const void* anchor;
  ResourceId type;
  ResourceId name;
  const void* data;
  DWORD size;
};

struct Registry {
  std::mutex mutex;
  std::list<Resource> resources;  // a list, so that an HRSRC stays put
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: modules unload at exit
  return *registry;
}

HMODULE ModuleContaining(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

// The data and size of a resource found by FindResourceA, or false and
// ERROR_INVALID_HANDLE when hResInfo is not one.
bool DataOf(HRSRC hResInfo, const void** data, DWORD* size) {
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const Resource& r : registry.resources) {
      if (reinterpret_cast<HRSRC>(const_cast<Resource*>(&r)) == hResInfo) {
        *data = r.data;
        *size = r.size;
        return true;
      }
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

extern "C" void PlatformRegisterResource(const void* anchor, const char* type, const char* name,
                                         const void* data, DWORD size) {
  Resource resource{ModuleContaining(anchor), anchor, ResourceId::From(type),
                    ResourceId::From(name),   data,   size};
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.resources.push_back(std::move(resource));
}

extern "C" void PlatformUnregisterResource(const void* anchor) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.resources.remove_if([anchor](const Resource& r) { return r.anchor == anchor; });
}

extern "C" HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  if (lpName == nullptr || lpType == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hModule == nullptr) hModule = GetModuleHandleA(nullptr);
  const ResourceId type = ResourceId::From(lpType);
  const ResourceId name = ResourceId::From(lpName);
  DWORD error = ERROR_RESOURCE_DATA_NOT_FOUND;
  Registry& registry = TheRegistry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  for (Resource& r : registry.resources) {
    if (r.module != hModule) continue;
    if (error == ERROR_RESOURCE_DATA_NOT_FOUND) error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!(r.type == type)) continue;
    error = ERROR_RESOURCE_NAME_NOT_FOUND;
    if (r.name == name) return reinterpret_cast<HRSRC>(&r);
  }
  lock.unlock();
  SetLastError(error);
  return nullptr;
}

extern "C" HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const void* data = nullptr;
  DWORD size = 0;
  return DataOf(hResInfo, &data, &size) ? const_cast<void*>(data) : nullptr;
}

extern "C" LPVOID LockResource(HGLOBAL hResData) { return hResData; }

extern "C" DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const void* data = nullptr;
  DWORD size = 0;
  return DataOf(hResInfo, &data, &size) ? size : 0;
}

extern "C" BOOL FreeResource(HGLOBAL hResData) { return FALSE; }

// Modules: a module's HMODULE is the address its shared object is mapped at;
// its file name comes from the kernel's list of mappings, so it is absolute
// whatever path the module was loaded by.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/internal/module_entry.h"
#include "thread_exit.h"
#include "win32_error.h"

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);

namespace {

using platform_internal::ErrnoGuard;

uintptr_t PageStart(uintptr_t address) {
  static const uintptr_t kPageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return address & ~(kPageSize - 1);
}

// The address an object of dl_iterate_phdr is mapped at.
uintptr_t MappedBase(const dl_phdr_info* info) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) lowest = header.p_vaddr;
  }
  return lowest == UINTPTR_MAX ? 0 : PageStart(info->dlpi_addr + lowest);
}

HMODULE ProgramHandle() {
  uintptr_t base = 0;
  // The program is always the first object listed.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        *static_cast<uintptr_t*>(data) = MappedBase(info);
        return 1;
      },
      &base);
  return reinterpret_cast<HMODULE>(base);
}

// Whether hModule is the base of a loaded object.
bool IsLoadedModule(HMODULE hModule) {
  Dl_info info;
  return hModule != nullptr && dladdr(hModule, &info) != 0 && info.dli_fbase == hModule;
}

// The file mapped at base, from /proc/self/maps; empty if none.
std::string MappedFile(HMODULE base) {
  std::string path;
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return path;
  char line[4096 + 128];
  const auto wanted = reinterpret_cast<uintptr_t>(base);
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    char* end = nullptr;
    if (std::strtoull(line, &end, 16) != wanted || *end != '-') continue;
    const char* slash = std::strchr(line, '/');
    if (slash == nullptr) break;
    path.assign(slash, std::strcspn(slash, "\n"));
    const char kDeleted[] = " (deleted)";
    if (path.size() > sizeof kDeleted - 1 &&
        path.compare(path.size() - (sizeof kDeleted - 1), std::string::npos, kDeleted) == 0) {
      path.resize(path.size() - (sizeof kDeleted - 1));
    }
    break;
  }
  std::fclose(maps);
  return path;
}

// The modules that LoadLibraryA opened: the dlopen handle and how many
// FreeLibrary calls are still due.
struct LoadedLibrary {
  void* handle;
  int count;
};

struct LibraryTable {
  std::mutex mutex;
  std::map<HMODULE, LoadedLibrary> libraries;
};

LibraryTable& Libraries() {
  static LibraryTable* table = new LibraryTable;  // never destroyed: used at exit
  return *table;
}

// Records one more reference to module, held by the dlopen handle: one
// FreeLibrary undoes it.
void CountReference(HMODULE module, void* handle) {
  LibraryTable& table = Libraries();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto [it, inserted] = table.libraries.try_emplace(module, LoadedLibrary{handle, 0});
  ++it->second.count;
}

HMODULE BaseOfHandle(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  Dl_info info;
  if (dladdr(map->l_ld, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

// Entry hooks of modules whose load this thread's LoadLibraryA has not
// finished yet.
struct PendingEntry {
  void (*attach)();
  void (*detachAtExit)(void*);
  void* dsoHandle;
};
thread_local int tLoadDepth = 0;
thread_local std::vector<PendingEntry> tPending;

void RunEntry(const PendingEntry& entry) {
  entry.attach();
  __cxa_atexit(entry.detachAtExit, nullptr, entry.dsoHandle);
}

// Runs the hooks that waited for the outermost LoadLibraryA of this thread.
// A DllMain that loads another module queues a fresh list for that load.
void RunPendingEntries() {
  std::vector<PendingEntry> pending;
  pending.swap(tPending);
  for (const PendingEntry& entry : pending) {
    Dl_info info;
    // A module whose load failed may be gone again.
    if (dladdr(reinterpret_cast<void*>(entry.attach), &info) != 0) RunEntry(entry);
  }
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace

extern "C" void PlatformModuleLoaded(void (*attach)(), void (*detachAtExit)(void*),
                                     void* dsoHandle) {
  PendingEntry entry{attach, detachAtExit, dsoHandle};
  if (tLoadDepth > 0) {
    tPending.push_back(entry);
  } else {
    RunEntry(entry);
  }
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE hLibModule) { return TRUE; }

extern "C" DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    ErrnoGuard keepErrno;
    if (hModule == nullptr) hModule = ProgramHandle();
    if (IsLoadedModule(hModule)) path = MappedFile(hModule);
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

extern "C" HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  ErrnoGuard keepErrno;
  if (lpModuleName == nullptr) return ProgramHandle();
  struct Search {
    const char* name;
    bool byPath;
    uintptr_t found;
  } search{lpModuleName, std::strchr(lpModuleName, '/') != nullptr, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
        const bool match = s->byPath ? std::strcmp(info->dlpi_name, s->name) == 0
                                     : std::strcmp(BaseName(info->dlpi_name), s->name) == 0;
        if (!match) return 0;
        s->found = MappedBase(info);
        return 1;
      },
      &search);
  if (search.found == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(search.found);
}

extern "C" HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = nullptr;
  void* handle = nullptr;
  {
    ErrnoGuard keepErrno;
    // No lock is held here: the module's DllMain may use these functions.
    ++tLoadDepth;
    handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    --tLoadDepth;
    if (handle != nullptr) module = BaseOfHandle(handle);
    if (tLoadDepth == 0) RunPendingEntries();
  }
  if (module == nullptr) {
    if (handle != nullptr) dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  CountReference(module, handle);
  return module;
}

extern "C" BOOL FreeLibrary(HMODULE hLibModule) {
  void* handle = nullptr;
  {
    LibraryTable& table = Libraries();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.libraries.find(hLibModule);
    if (it == table.libraries.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    handle = it->second.handle;
    if (--it->second.count == 0) table.libraries.erase(it);
  }
  // dlopen counts its own references: one dlclose per LoadLibraryA.
  ErrnoGuard keepErrno;
  dlclose(handle);
  return TRUE;
}

extern "C" BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (phModule == nullptr || (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  HMODULE module = nullptr;
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
    ErrnoGuard keepErrno;
    Dl_info info;
    if (lpModuleName != nullptr && dladdr(lpModuleName, &info) != 0) {
      module = static_cast<HMODULE>(info.dli_fbase);
    }
  } else {
    module = GetModuleHandleA(lpModuleName);
  }
  if (module == nullptr || !IsLoadedModule(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0) {
    // A reference of dlopen's own, recorded as a LoadLibraryA's.
    void* handle = nullptr;
    {
      ErrnoGuard keepErrno;
      if (module == ProgramHandle()) {
        handle = dlopen(nullptr, RTLD_NOW);
      } else {
        const std::string path = MappedFile(module);
        if (!path.empty()) handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      }
    }
    if (handle == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    CountReference(module, handle);
  }
  *phModule = module;
  return TRUE;
}

extern "C" void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
  platform_internal::ExitThreadFreeing(hLibModule, dwExitCode);
}

extern "C" FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  void* symbol = nullptr;
  if (lpProcName != nullptr && !IS_INTRESOURCE(lpProcName) && IsLoadedModule(hModule)) {
    ErrnoGuard keepErrno;
    void* handle = nullptr;
    if (hModule == ProgramHandle()) {
      handle = dlopen(nullptr, RTLD_LAZY);
    } else {
      std::string path = MappedFile(hModule);
      if (!path.empty()) handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (handle != nullptr) {
      symbol = dlsym(handle, lpProcName);
      // dlsym also searches the module's dependencies; Windows looks at the
      // module's own exports only.
      Dl_info info;
      if (symbol != nullptr && (dladdr(symbol, &info) == 0 || info.dli_fbase != hModule)) {
        symbol = nullptr;
      }
      dlclose(handle);
    }
  }
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

// The DLL entry notification for a shared object: linked into a module, it
// calls the module's DllMain with DLL_PROCESS_ATTACH once the module is
// loaded and with DLL_PROCESS_DETACH before its static objects are destroyed,
// at dlclose or at process exit.
//
// At dlclose the loader runs the module's ELF destructors (DetachAtUnload
// below) before the C++ runtime destroys the module's static objects. At
// process exit the C runtime destroys static objects in the reverse order of
// their registration, before any ELF destructor runs; libplatform registers
// DetachAtExit under the module's own __dso_handle after the module's static
// objects are constructed (see platform/internal/module_entry.h), so it runs
// before their destructors.
#include "platform/internal/module_entry.h"

#include <dlfcn.h>

#include "platform/module.h"

extern "C" void* __dso_handle __attribute__((visibility("hidden")));

namespace {

bool gAttached = false;
bool gDetached = false;

HMODULE ThisModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&ThisModule), &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

void Attach() {
  gAttached = true;
  // Differs from Windows: a FALSE from DllMain cannot fail the load, so the
  // module stays loaded and still receives DETACH.
  DllMain(reinterpret_cast<HINSTANCE>(ThisModule()), DLL_PROCESS_ATTACH, nullptr);
}

void Detach(LPVOID reserved) {
  if (!gAttached || gDetached) return;
  gDetached = true;
  DllMain(reinterpret_cast<HINSTANCE>(ThisModule()), DLL_PROCESS_DETACH, reserved);
}

// Windows passes a non-null lpvReserved when the process is ending.
void DetachAtExit(void*) { Detach(reinterpret_cast<LPVOID>(1)); }

__attribute__((constructor)) void AttachAtLoad() {
  PlatformModuleLoaded(Attach, DetachAtExit, &__dso_handle);
}

__attribute__((destructor)) void DetachAtUnload() { Detach(nullptr); }

}  // namespace

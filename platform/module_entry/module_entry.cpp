// The DLL entry notification for a shared object: linked into a module, it
// calls the module's DllMain with DLL_PROCESS_ATTACH once the module's static
// objects are constructed and with DLL_PROCESS_DETACH before they are
// destroyed, at dlclose or at process exit.
//
// At dlclose the loader runs the module's ELF destructors (below) before the
// C++ runtime destroys the module's static objects. At process exit the C
// runtime destroys static objects in the reverse order of their construction
// before any ELF destructor runs, so the handler registered below with the
// module's own __dso_handle, after the objects constructed before it, sends
// DETACH first. This file's constructor runs after those of the objects
// linked before it, hence "list platform_module_entry last".
#include <dlfcn.h>

#include "platform/module.h"

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);
extern "C" void* __dso_handle __attribute__((visibility("hidden")));

namespace {

bool gAttached = false;
bool gDetached = false;

HMODULE ThisModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&ThisModule), &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

void Detach(LPVOID reserved) {
  if (!gAttached || gDetached) return;
  gDetached = true;
  DllMain(reinterpret_cast<HINSTANCE>(ThisModule()), DLL_PROCESS_DETACH, reserved);
}

// Windows passes a non-null lpvReserved when the process is ending.
void DetachAtExit(void*) { Detach(reinterpret_cast<LPVOID>(1)); }

__attribute__((constructor)) void AttachAtLoad() {
  gAttached = true;
  // Differs from Windows: a FALSE from DllMain cannot fail dlopen, so the
  // module stays loaded and still receives DETACH.
  DllMain(reinterpret_cast<HINSTANCE>(ThisModule()), DLL_PROCESS_ATTACH, nullptr);
  __cxa_atexit(DetachAtExit, nullptr, &__dso_handle);
}

__attribute__((destructor)) void DetachAtUnload() { Detach(nullptr); }

}  // namespace

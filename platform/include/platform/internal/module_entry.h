// How a module's entry hook (platform_module_entry, see platform/module.h)
// has DllMain called at the right time. Only that hook calls it.
#pragma once

#ifndef _WIN32

#include "platform/com.h"

extern "C" {

// Called by the module's load-time constructor. Runs attach() and then
// registers detachAtExit(nullptr) with the C runtime under the module's
// dsoHandle, so that at process exit it runs before the destructors of the
// module's static objects. While LoadLibraryA is loading on this thread both
// wait until the load is complete, so that every static object of the module
// is constructed before attach() and destroyed after detachAtExit; a module
// loaded otherwise (a program's dependency, a bare dlopen) gets them at once.
PLATFORM_API void PlatformModuleLoaded(void (*attach)(), void (*detachAtExit)(void*),
                                       void* dsoHandle);

}  // extern "C"

#endif  // !_WIN32

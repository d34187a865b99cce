// Module-wide state of the provider: the element context (the one engine and
// the count of live objects), the module's own handle, and the LockServer
// locks, which with the object count decide whether the module may be
// unloaded.
//
// This is the only place that state lives. The factories, the provider
// object and the module entry reach it here; the element objects are handed
// the context (ModuleContext) by the objects that build them and never
// include this file. The attach and detach code of the module
// (module_entry.cpp) sets the engine and the handle. Everything here is used
// on the host's apartment thread except the counters, which change with
// interlocked operations and are read without a lock.
#pragma once

#include "elements/element_context.h"
#include "platform/com.h"

namespace orvalink {
class ProviderEngine;
}  // namespace orvalink

// The module's element context, alive as long as the module is loaded: what
// GetSchema and the standalone element hand to the elements they build.
orvalink::ElementContext& ModuleContext();

// The module's engine (the context's); null before attach, after detach, or
// when its allocation failed. Not owned by the caller.
orvalink::ProviderEngine* ModuleEngine();

// Installs the engine (module attach) or clears it (detach, with nullptr).
void SetModuleEngine(orvalink::ProviderEngine* engine);

// The module's own handle, saved at attach; null before.
HMODULE ModuleHandle();
void SetModuleHandle(HMODULE handle);

// Live COM objects of the module (provider objects, standalone elements,
// element objects; class objects are not counted): the context's count,
// which their lifetime policy (CountedInContext) keeps.
LONG ModuleObjectCount();

// LockServer locks.
void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

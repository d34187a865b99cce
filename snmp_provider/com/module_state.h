// Module-wide state of the provider: the one engine, the module's own handle,
// and the two counters that decide whether the module may be unloaded.
//
// This is the only place that state lives. Element objects, factories and the
// provider object reach the engine through ModuleEngine() and count
// themselves with ObjectCreated()/ObjectDestroyed(). The attach and detach
// code of the module (module_entry.cpp) sets the engine and the handle.
// Everything here is used on the host's apartment thread except the
// counters, which change with interlocked operations and are read without a
// lock.
#pragma once

#include "platform/com.h"

namespace orvalink {
class ProviderEngine;
}  // namespace orvalink

// The module's engine; null before attach, after detach, or when its
// allocation failed. Not owned by the caller.
orvalink::ProviderEngine* ModuleEngine();

// Installs the engine (module attach) or clears it (detach, with nullptr).
// Tests that drive elements without loading the module install their own.
void SetModuleEngine(orvalink::ProviderEngine* engine);

// The module's own handle, saved at attach; null before.
HMODULE ModuleHandle();
void SetModuleHandle(HMODULE handle);

// Live COM objects of the module (provider objects, standalone elements,
// element objects; class objects are not counted).
void ObjectCreated();
void ObjectDestroyed();
LONG ModuleObjectCount();

// LockServer locks.
void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

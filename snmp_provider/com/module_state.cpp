// Module-wide state; see module_state.h.
#include "module_state.h"

#include "platform/sync.h"

using orvalink::ProviderEngine;

namespace {

ProviderEngine* engine_ = nullptr;
HMODULE moduleHandle_ = nullptr;
LONG volatile objectCount_ = 0;
LONG volatile lockCount_ = 0;

}  // namespace

ProviderEngine* ModuleEngine() { return engine_; }
void SetModuleEngine(ProviderEngine* engine) { engine_ = engine; }

HMODULE ModuleHandle() { return moduleHandle_; }
void SetModuleHandle(HMODULE handle) { moduleHandle_ = handle; }

void ObjectCreated() { InterlockedIncrement(&objectCount_); }
void ObjectDestroyed() { InterlockedDecrement(&objectCount_); }
LONG ModuleObjectCount() { return objectCount_; }

void ModuleLock() { InterlockedIncrement(&lockCount_); }
void ModuleUnlock() { InterlockedDecrement(&lockCount_); }
LONG ModuleLockCount() { return lockCount_; }

// Module-wide state; see module_state.h.
#include "module_state.h"

#include "platform/sync.h"

using orvalink::ElementContext;
using orvalink::ProviderEngine;

namespace {

// Static storage keeps this context at one address until unload, so elements holding a reference
// to it see each engine change; its live-object count and the separate lock count are what the
// unload decision reads.
ElementContext context_;
HMODULE moduleHandle_ = nullptr;
LONG volatile lockCount_ = 0;

}  // namespace

ElementContext& ModuleContext() { return context_; }

ProviderEngine* ModuleEngine() { return context_.engine; }
void SetModuleEngine(ProviderEngine* engine) { context_.engine = engine; }

HMODULE ModuleHandle() { return moduleHandle_; }
void SetModuleHandle(HMODULE handle) { moduleHandle_ = handle; }

LONG ModuleObjectCount() { return context_.liveObjects; }

void ModuleLock() { InterlockedIncrement(&lockCount_); }
void ModuleUnlock() { InterlockedDecrement(&lockCount_); }
LONG ModuleLockCount() { return lockCount_; }

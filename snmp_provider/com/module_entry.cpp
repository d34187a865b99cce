// The module's entry points: the load and unload notification (DllMain) and
// the four exports a COM runtime calls, DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer. Nothing else leaves the module.
//
// Loading only constructs the engine; its start (map files, session) waits
// for the first request for the provider's class object, and is attempted
// that once. Unloading stops and destroys it without waiting for anything:
// the engine has no thread unless requests are queued, and a worker that
// serves them holds its own reference to the module, so the module is
// never unmapped under it. The module-wide state lives in module_state.*;
// the two flags below only decide what DllGetClassObject serves. The
// notification runs on the thread that loads or unloads the module. COM
// calls the exports on the host's apartment thread (the classes are
// registered without a threading model), but a host that loads the module
// itself may call DllGetClassObject from several threads at once: the start
// runs under a lock, and every request that comes while it runs waits for
// it, so none sees a half-started engine.
#include <atomic>
#include <new>
#include <string>

#include "com/class_factory.h"
#include "com/module_state.h"
#include "contract/dse_interfaces.h"
#include "engine/provider_engine.h"
#include "paths/module_path.h"
#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "registry/provider_registration.h"

#ifdef _WIN32
#define ORVALINK_EXPORT  // exports.def names them
#else
#define ORVALINK_EXPORT __attribute__((visibility("default")))
#endif

using orvalink::ProviderEngine;

namespace {

// Held while the engine starts; made at attach, deleted at detach.
CRITICAL_SECTION startLock_;
// The engine's start has been attempted, whatever its outcome. Under
// startLock_.
bool engineInitialised_ = false;
// A provider class object has been made: the element class is served from
// then on.
std::atomic<bool> providerClassServed_{false};

// Starts the engine on the first call; false when that start failed. Later
// calls, and calls that waited for the first, return true: the start is
// attempted once, and only the request that made it fails for it.
bool StartEngineOnce(ProviderEngine* engine) {
  CriticalSectionLock lock(&startLock_);
  if (engineInitialised_) return true;
  engineInitialised_ = true;
  // The engine reads the map files beside the module's own file.
  std::string folder;
  if (!orvalink::ModuleDirectory(ModuleHandle(), &folder)) return false;
  return SUCCEEDED(engine->Initialise(folder.c_str()));
}

HRESULT ProviderClassObject(REFIID riid, void** ppv) {
  ProviderEngine* engine = ModuleEngine();
  if (engine == nullptr) return E_FAIL;
  if (!StartEngineOnce(engine)) return E_FAIL;
  auto* factory = new (std::nothrow) orvalink::ProviderFactory;
  if (factory != nullptr) providerClassServed_.store(true);
  return platform::HandOut(factory, riid, ppv);
}

HRESULT ElementClassObject(REFIID riid, void** ppv) {
  if (!providerClassServed_ || ModuleEngine() == nullptr) return E_FAIL;
  return platform::HandOut(new (std::nothrow) orvalink::ElementFactory, riid, ppv);
}

void Attach(HINSTANCE module) {
  InitializeCriticalSection(&startLock_);
  // A failed allocation leaves the engine null: the module loads, and every
  // class-object request answers E_FAIL.
  SetModuleEngine(new (std::nothrow) ProviderEngine);
  DisableThreadLibraryCalls(module);
  SetModuleHandle(module);
}

// At process exit (processEnding) the system may have ended every other
// thread wherever it stood, inside the engine's lock too: nothing is freed
// then, the process's end frees it.
void Detach(bool processEnding) {
  if (processEnding) return;
  ProviderEngine* engine = ModuleEngine();
  if (engine != nullptr) {
    engine->Shutdown();
    SetModuleEngine(nullptr);
    delete engine;
  }
  DeleteCriticalSection(&startLock_);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    Attach(hinstDLL);
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    Detach(lpvReserved != nullptr);
  }
  return TRUE;
}

// A new class object of rclsid for every call: DSE_Provider (the first
// request starts the engine, and requests of other threads meanwhile wait
// for it; E_FAIL when that start fails, later requests succeed) or
// DSE_SNMPElement (only once a provider class object has been made). E_FAIL
// for any other class; E_POINTER for a null ppv. Safe on any thread.
extern "C" ORVALINK_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                    LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualCLSID(rclsid, CLSID_DSE_Provider)) return ProviderClassObject(riid, ppv);
  if (IsEqualCLSID(rclsid, CLSID_DSE_SNMPElement)) return ElementClassObject(riid, ppv);
  return E_FAIL;
}

// S_OK when no LockServer lock is held and no object of the module lives.
// Nothing is stopped: the unload that may follow finds no thread to wait
// for, and a module that stays loaded after all goes on serving as before.
extern "C" ORVALINK_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (ModuleLockCount() != 0 || ModuleObjectCount() != 0) return S_FALSE;
  return S_OK;
}

// Writes the registry keys of both classes, naming this module's file as
// their server. S_OK, or SELFREG_E_CLASS when a key could not be written.
extern "C" ORVALINK_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
  return RegisterServer(ModuleHandle());
}

// Removes the keys of both classes. S_OK, also when they were absent;
// SELFREG_E_CLASS when a key could not be removed.
extern "C" ORVALINK_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return UnregisterServer();
}

// A module for the platform tests. It appends what happens to it, in order,
// to the file named by PLATFORM_TEST_MODULE_LOG: "construct" and "destroy"
// for its static object, "attach" and "detach unload" / "detach exit" for
// DllMain, "thread leaves" for the thread that holds it. It exports three
// functions for the test to call.
#include <cstdio>
#include <cstdlib>

#include "platform/module.h"
#include "platform/sync.h"

#ifdef _WIN32
#define TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

HMODULE gModule = nullptr;

// The thread of TestModuleStartHoldingThread: its reference to the module
// and the event it waits for.
HMODULE gHeld = nullptr;
HANDLE gLeave = nullptr;

void Record(const char* event) {
  const char* log = std::getenv("PLATFORM_TEST_MODULE_LOG");
  if (log == nullptr) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", event);
    std::fclose(f);
  }
}

struct StaticObject {
  StaticObject() { Record("construct"); }
  ~StaticObject() { Record("destroy"); }
} gStaticObject;

DWORD WINAPI HoldingThread(LPVOID) {
  WaitForSingleObject(gLeave, INFINITE);
  Record("thread leaves");
  FreeLibraryAndExitThread(gHeld, 42);
  return 1;  // never reached
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    gModule = hinstDLL;
    DisableThreadLibraryCalls(hinstDLL);
    Record("attach");
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    Record(lpvReserved == nullptr ? "detach unload" : "detach exit");
  }
  return TRUE;
}

// The handle DllMain received.
TEST_MODULE_EXPORT HMODULE TestModuleHandle() { return gModule; }

// GetModuleFileNameA of the module's own handle.
TEST_MODULE_EXPORT DWORD TestModuleFileName(LPSTR buffer, DWORD size) {
  return GetModuleFileNameA(gModule, buffer, size);
}

// Starts a thread that holds a reference of its own to the module, waits for
// the event leave, then lets go of the module and ends with exit code 42
// (FreeLibraryAndExitThread). The thread's handle (the caller closes it), or
// null on failure. One such thread at a time.
TEST_MODULE_EXPORT HANDLE TestModuleStartHoldingThread(HANDLE leave) {
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&HoldingThread), &gHeld)) {
    return nullptr;
  }
  gLeave = leave;
  HANDLE thread = CreateThread(nullptr, 0, HoldingThread, nullptr, 0, nullptr);
  if (thread == nullptr) FreeLibrary(gHeld);
  return thread;
}

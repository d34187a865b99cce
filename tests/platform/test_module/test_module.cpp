// A module for the platform tests. It appends what happens to it, in order,
// to the file named by PLATFORM_TEST_MODULE_LOG: "construct" and "destroy"
// for its static object, "attach" and "detach unload" / "detach exit" for
// DllMain. It exports two functions for the test to call.
#include <cstdio>
#include <cstdlib>

#include "platform/module.h"

#ifdef _WIN32
#define TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

HMODULE gModule = nullptr;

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

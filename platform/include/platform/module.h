// Module functions: the DLL entry notification, the module's own path and
// handle, loading modules, and the resources built into a module.
//
// The stand-in's HMODULE is the load address of the shared object (of the
// program for GetModuleHandleA(nullptr)). A module that wants DllMain called
// links the CMake target `platform_module_entry` and defines
//
//   extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
//
// DllMain then receives DLL_PROCESS_ATTACH with the module's handle when the
// shared object is loaded and DLL_PROCESS_DETACH when it is unloaded by
// FreeLibrary / dlclose (lpvReserved null) or at process exit (lpvReserved
// non-null), before its static objects are destroyed. A module loaded by
// LoadLibraryA (as CoCreateInstance loads servers) gets ATTACH after all its
// static objects are constructed, as on Windows. Differs: DLL_THREAD_ATTACH /
// DETACH are never sent; a FALSE from ATTACH does not fail the load; a module
// loaded otherwise (a program's dependency, a bare dlopen) gets ATTACH from
// its load-time constructor, which may run before its static objects are
// constructed (and at process exit DETACH after they are destroyed).
//
// Resources: `platform_embed_resource(<target> TYPE <type> ID <n> FILE <path>)`
// (CMake) builds the file into the module on Linux, where FindResourceA finds
// it under (module, MAKEINTRESOURCEA(n), "<type>"); on Windows the module's
// .rc file serves and the function does nothing.
//
// On Windows this header includes <windows.h>. Thread-safe.
#pragma once

#include "platform/com.h"

#ifndef _WIN32

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#define MAX_PATH 260

typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
typedef INT_PTR(WINAPI* FARPROC)();

// A resource type or name is either a string or a number below 65536 given
// as MAKEINTRESOURCEA(n).
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define RT_RCDATA MAKEINTRESOURCEA(10)

extern "C" {

// Defined by a module that links platform_module_entry (see above).
BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// TRUE: DLL_THREAD_* are never sent by the stand-in anyway.
PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

// Writes the absolute path of the module (of the program when hModule is
// null) to lpFilename, with '/' as separator, and returns its length without
// the terminator. When nSize is too small the path is cut to nSize - 1
// characters and terminated, nSize is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 and ERROR_MOD_NOT_FOUND for a handle that is
// not a loaded module.
PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// The program's handle for a null name; otherwise the handle of the loaded
// module whose file name (with or without its folder) matches, or null and
// ERROR_MOD_NOT_FOUND.
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);

// Loads a module by path (dlopen) and returns its handle; null and
// ERROR_MOD_NOT_FOUND when it cannot be loaded. Each LoadLibraryA is undone by
// one FreeLibrary.
PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// The handle of a loaded module into *phModule: the one named as by
// GetModuleHandleA, or with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the one
// that holds the address lpModuleName. Unless the flags hold
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT it takes a reference to the
// module that one FreeLibrary undoes, as a LoadLibraryA does. FALSE, with
// *phModule null and ERROR_MOD_NOT_FOUND, when no loaded module matches.
// Differs: GET_MODULE_HANDLE_EX_FLAG_PIN is refused (ERROR_INVALID_PARAMETER).
PLATFORM_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// Frees the module as FreeLibrary does, then ends the calling thread with
// dwExitCode; it never returns, and no code of the caller's runs again, so
// a thread may let go of the module its own code is in. As ExitThread, it
// runs no destructor of the thread's frames. Differs: for a thread that
// CreateThread did not start, the thread ends with pthread_exit, which
// unwinds its frames: REQUIRES then that hModule is not the caller's.
PLATFORM_API void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// The exported function named lpProcName, or null and ERROR_PROC_NOT_FOUND.
PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Finds a resource of the module (the program for null) by name and type;
// strings compare without regard to case. Null and
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when absent.
PLATFORM_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// The resource's data, valid while the module is loaded.
PLATFORM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API LPVOID LockResource(HGLOBAL hResData);
PLATFORM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Nothing to free: returns FALSE, as on Windows.
PLATFORM_API BOOL FreeResource(HGLOBAL hResData);

}  // extern "C"

#endif  // !_WIN32

// The COM runtime as a host program uses it: initialising COM on a thread,
// finding a class by ProgID, and creating objects of in-process servers
// registered under HKEY_CLASSES_ROOT (see platform/registry.h).
//
// The stand-in serves in-process servers only. CoGetClassObject reads the
// server's path from CLSID\{...}\InprocServer32, loads that shared object
// once per path (it stays loaded until CoFreeUnusedLibraries finds it
// unused) and calls its exported DllGetClassObject.
//
// Differs from Windows: there are no apartments and no marshalling. Objects
// are created and called on the calling thread whatever the class's
// ThreadingModel says, so a host that creates objects on one thread must use
// them there, as it would in a single-threaded apartment. CoUninitialize that
// ends the last initialisation of the process frees the modules whose
// DllCanUnloadNow answers S_OK, as CoFreeUnusedLibraries does, and keeps the
// others loaded.
//
// On Windows this header includes <objbase.h> and <olectl.h> and declares
// nothing.
// Thread-safe.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <objbase.h>
#include <olectl.h>
#else

// Where a class may run (CoGetClassObject, CoCreateInstance).
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL \
  (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// The concurrency model of CoInitializeEx.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// Results of the COM runtime, with the values of Windows.
#define REGDB_E_READREGDB ((HRESULT)0x80040150)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152)
#define REGDB_E_INVALIDVALUE ((HRESULT)0x80040153)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_ALREADYINITIALIZED ((HRESULT)0x800401F1)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200)

// Identifies a remote machine; the stand-in has none, so it is never read.
typedef struct _COSERVERINFO COSERVERINFO;

// The exports an in-process server provides.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

extern "C" {

// Initialises COM on the calling thread: S_OK the first time, S_FALSE when
// it already was (each call is undone by one CoUninitialize), and
// RPC_E_CHANGED_MODE (nothing counted) when the thread was initialised with
// the other concurrency model. CoInitialize is CoInitializeEx with
// COINIT_APARTMENTTHREADED.
PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
PLATFORM_API void CoUninitialize(void);

// The class identifier registered for a ProgID (HKEY_CLASSES_ROOT\<ProgID>\CLSID).
// CO_E_CLASSSTRING when the ProgID is not registered or its CLSID value is
// not a braced GUID, REGDB_E_READREGDB when the registry cannot be read,
// E_INVALIDARG for null arguments.
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);

// The class object of rclsid from its in-process server, as riid, in *ppv
// (null on failure). CO_E_NOTINITIALIZED when the calling thread has not
// initialised COM (and no thread has entered the multithreaded model);
// REGDB_E_CLASSNOTREG when dwClsContext lacks CLSCTX_INPROC_SERVER or the
// class has no InprocServer32 path; REGDB_E_READREGDB when the registry
// cannot be read; CO_E_DLLNOTFOUND when the module does not load;
// CO_E_ERRORINDLL when it lacks DllGetClassObject; otherwise what the
// module's DllGetClassObject returns. pServerInfo is ignored.
PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext,
                                      COSERVERINFO* pServerInfo, REFIID riid, LPVOID* ppv);
// A new object of rclsid as riid in *ppv (null on failure): the class
// object's IClassFactory::CreateInstance, with CoGetClassObject's failures.
// E_POINTER for a null ppv.
PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                      REFIID riid, LPVOID* ppv);
// Unloads every module loaded by CoGetClassObject whose DllCanUnloadNow
// answers S_OK; a module without DllCanUnloadNow stays loaded.
PLATFORM_API void CoFreeUnusedLibraries(void);

}  // extern "C"

#endif  // !_WIN32

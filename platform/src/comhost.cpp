// The COM runtime of platform/comhost.h: per-thread initialisation counts,
// class lookup in the registry, and the table of in-process servers loaded
// so far. One recursive lock guards the table and is held while a server's
// DllGetClassObject or DllCanUnloadNow runs, so a server is never unloaded
// while it is being asked for a class object; the server may call back into
// the runtime on the same thread.
#include "platform/comhost.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

struct Runtime {
  std::recursive_mutex lock;
  std::map<std::string, HMODULE> servers;  // by InprocServer32 path
  int initialisations = 0;                 // every thread's, not yet undone
  int multithreaded = 0;                   // those with COINIT_MULTITHREADED
};

// Never destroyed: a server unloaded at process exit may still call in.
Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime;
  return *runtime;
}

thread_local int threadInitialisations = 0;
thread_local bool threadMultithreaded = false;

bool Initialised() {
  if (threadInitialisations > 0) return true;
  Runtime& rt = TheRuntime();
  std::lock_guard<std::recursive_mutex> guard(rt.lock);
  return rt.multithreaded > 0;
}

// The module's export of that name as a function of type Function, or null.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Unloads the servers whose DllCanUnloadNow answers S_OK.
void FreeUnusedServers() {
  Runtime& rt = TheRuntime();
  std::lock_guard<std::recursive_mutex> guard(rt.lock);
  std::map<std::string, HMODULE> servers = rt.servers;
  for (const auto& [path, module] : servers) {
    auto canUnload = Export<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
    if (!canUnload || canUnload() != S_OK) continue;
    rt.servers.erase(path);
    FreeLibrary(module);
  }
}

std::string GuidText(REFGUID guid) {
  OLECHAR wide[40];
  StringFromGUID2(guid, wide, 40);
  std::string text;
  for (const OLECHAR* c = wide; *c; ++c) text.push_back(static_cast<char>(*c));
  return text;
}

// The default value of HKEY_CLASSES_ROOT\<path> as text.
LSTATUS ReadDefaultText(const std::string& path, std::string* text) {
  HKEY key = nullptr;
  LSTATUS r = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (r != ERROR_SUCCESS) return r;
  DWORD type = 0;
  DWORD size = 0;
  r = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) r = ERROR_FILE_NOT_FOUND;
  if (r == ERROR_SUCCESS) {
    std::string data(size, '\0');
    r = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                         &size);
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    *text = std::move(data);
  }
  RegCloseKey(key);
  return r;
}

// What the runtime answers for a registry result other than success: a
// missing key or value is the given answer, anything else a registry that
// cannot be read.
HRESULT RegistryFailure(LSTATUS r, HRESULT missing) {
  return (r == ERROR_FILE_NOT_FOUND || r == ERROR_INVALID_PARAMETER) ? missing : REGDB_E_READREGDB;
}

}  // namespace

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  bool multithreaded = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  if (threadInitialisations > 0 && threadMultithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  Runtime& rt = TheRuntime();
  {
    std::lock_guard<std::recursive_mutex> guard(rt.lock);
    ++rt.initialisations;
    if (multithreaded) ++rt.multithreaded;
  }
  threadMultithreaded = multithreaded;
  return threadInitialisations++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize(void) {
  if (threadInitialisations == 0) return;
  --threadInitialisations;
  Runtime& rt = TheRuntime();
  std::lock_guard<std::recursive_mutex> guard(rt.lock);
  if (threadMultithreaded) --rt.multithreaded;
  if (--rt.initialisations == 0) FreeUnusedServers();
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  char progId[256];
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, lpszProgID, -1, progId, sizeof progId, nullptr, &lossy);
  if (n <= 1 || lossy) return CO_E_CLASSSTRING;
  std::string text;
  LSTATUS r = ReadDefaultText(std::string(progId) + "\\CLSID", &text);
  if (r != ERROR_SUCCESS) return RegistryFailure(r, CO_E_CLASSSTRING);
  OLECHAR wide[40];
  if (text.size() >= 40) return CO_E_CLASSSTRING;
  for (size_t i = 0; i <= text.size(); ++i) wide[i] = static_cast<unsigned char>(text.c_str()[i]);
  return CLSIDFromString(wide, lpclsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                         REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!Initialised()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  LSTATUS r = ReadDefaultText("CLSID\\" + GuidText(rclsid) + "\\InprocServer32", &path);
  if (r != ERROR_SUCCESS) return RegistryFailure(r, REGDB_E_CLASSNOTREG);
  if (path.empty()) return REGDB_E_CLASSNOTREG;

  Runtime& rt = TheRuntime();
  std::lock_guard<std::recursive_mutex> guard(rt.lock);
  auto it = rt.servers.find(path);
  HMODULE module = it != rt.servers.end() ? it->second : LoadLibraryA(path.c_str());
  if (!module) return CO_E_DLLNOTFOUND;
  auto getClassObject = Export<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
  if (!getClassObject) {
    if (it == rt.servers.end()) FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  rt.servers.emplace(path, module);
  HRESULT hr = getClassObject(rclsid, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void CoFreeUnusedLibraries(void) { FreeUnusedServers(); }

}  // extern "C"

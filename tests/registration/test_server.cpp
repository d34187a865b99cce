// A tiny in-process server for the registration tests: one class whose
// objects answer ITestObject, a class factory, and the four exports, the
// registration ones written with common/registry as the provider's are.
// DllCanUnloadNow answers S_OK once no object and no lock is left.
#include "test_server.h"

#include <atomic>
#include <new>

#include "platform/com_object.h"
#include "platform/module.h"
#include "registry/class_registration.h"

#ifdef _WIN32
#define TEST_SERVER_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_SERVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

HMODULE gModule = nullptr;
std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};

// Live TestObjects, for DllCanUnloadNow; the factories are not counted.
struct CountedObject : platform::HeapObject {
  static void Created() noexcept { ++gObjects; }
  static void Destroyed() noexcept { --gObjects; }
};

class TestObject final
    : public platform::ComObject<CountedObject, platform::Exposes<ITestObject, kTestObjectIid>> {
 public:
  static HRESULT Create(REFIID riid, void** ppv) {
    return platform::HandOut(new (std::nothrow) TestObject, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetServerPath(char* buffer, DWORD size) override {
    return GetModuleFileNameA(gModule, buffer, size) != 0 ? S_OK : E_FAIL;
  }
};

class Factory final
    : public platform::ComObject<platform::HeapObject,
                                 platform::Exposes<IClassFactory, IID_IClassFactory>> {
 public:
  static HRESULT Create(REFIID riid, void** ppv) {
    return platform::HandOut(new (std::nothrow) Factory, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return TestObject::Create(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++gLocks : --gLocks;
    return S_OK;
  }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = instance;
  return TRUE;
}

TEST_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, kTestServerClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return Factory::Create(riid, ppv);
}

TEST_SERVER_EXPORT HRESULT DllCanUnloadNow() {
  return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

TEST_SERVER_EXPORT HRESULT DllRegisterServer() {
  return RegisterClassKeys(gModule, kTestServerClsid, "Registration test server",
                           kTestServerVersionIndependentProgId, kTestServerProgId);
}

TEST_SERVER_EXPORT HRESULT DllUnregisterServer() {
  return UnregisterClassKeys(kTestServerClsid, kTestServerVersionIndependentProgId,
                             kTestServerProgId);
}

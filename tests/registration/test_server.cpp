// A tiny in-process server for the registration tests: one class whose
// objects answer ITestObject, a class factory, and the four exports, the
// registration ones written with common/registry as the provider's are.
// DllCanUnloadNow answers S_OK once no object and no lock is left.
#include <atomic>
#include <new>

#include "platform/module.h"
#include "registry/class_registration.h"
#include "test_server.h"

#define TEST_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HMODULE gModule = nullptr;
std::atomic<LONG> gObjects{0};
std::atomic<LONG> gLocks{0};

class TestObject final : public ITestObject {
 public:
  TestObject() { ++gObjects; }
  ~TestObject() { --gObjects; }
  TestObject(const TestObject&) = delete;
  TestObject& operator=(const TestObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kTestObjectIid)) return E_NOINTERFACE;
    *ppv = static_cast<ITestObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetServerPath(char* buffer, DWORD size) override {
    return GetModuleFileNameA(gModule, buffer, size) != 0 ? S_OK : E_FAIL;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
      return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) TestObject;
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++gLocks : --gLocks;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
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
  auto* factory = new (std::nothrow) Factory;
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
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

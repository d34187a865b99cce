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

// IUnknown for an object that offers IUnknown and one interface, Interface
// with identifier iid; the object deletes itself at the last Release.
template <typename Interface, const IID& iid>
class SimpleObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid)) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~SimpleObject() = default;

  // Hands out the new object as riid; it is destroyed if riid is refused.
  static HRESULT Offer(SimpleObject* object, REFIID riid, void** ppv) {
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

class TestObject final : public SimpleObject<ITestObject, kTestObjectIid> {
 public:
  TestObject() { ++gObjects; }
  ~TestObject() override { --gObjects; }
  TestObject(const TestObject&) = delete;
  TestObject& operator=(const TestObject&) = delete;

  static HRESULT Create(REFIID riid, void** ppv) {
    return Offer(new (std::nothrow) TestObject, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetServerPath(char* buffer, DWORD size) override {
    return GetModuleFileNameA(gModule, buffer, size) != 0 ? S_OK : E_FAIL;
  }
};

class Factory final : public SimpleObject<IClassFactory, IID_IClassFactory> {
 public:
  static HRESULT Create(REFIID riid, void** ppv) {
    return Offer(new (std::nothrow) Factory, riid, ppv);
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

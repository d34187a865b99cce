// The module's two class objects: ProviderFactory makes provider objects
// (class DSE_Provider), ElementFactory makes standalone elements (class
// DSE_SNMPElement).
//
// DllGetClassObject makes a new factory for every request and hands the
// caller its only reference; the module keeps none. Factories are not
// counted among the module's live objects, but LockServer of either one
// changes the one module-wide lock count that DllCanUnloadNow reads.
// Neither class can be aggregated. Host's apartment thread; the counts
// change with interlocked operations.
#pragma once

#include "platform/com.h"
#include "platform/com_object.h"

namespace orvalink {

// QueryInterface answers IUnknown and IClassFactory; the factory is
// destroyed at its last Release.
class ClassFactory
    : public platform::ComObject<platform::HeapObject,
                                 platform::Exposes<IClassFactory, IID_IClassFactory>> {
 public:
  // CLASS_E_NOAGGREGATION for an outer object, E_POINTER for a null ppv
  // (nothing is created either way); E_OUTOFMEMORY when the object cannot
  // be allocated; else the new object's QueryInterface(riid) result. An
  // object whose QueryInterface refuses riid is destroyed at once.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  // Non-zero takes a module lock, zero gives one back; always S_OK.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 protected:
  // The reference count starts at 0; DllGetClassObject hands the factory
  // out with platform::HandOut.
  ClassFactory() noexcept = default;

  // A new object of the factory's class with reference count 0, seen
  // through its IUnknown; null when memory runs out.
  virtual IUnknown* NewObject() noexcept = 0;
};

// The class object of DSE_Provider: CreateInstance builds a ProviderObject.
class ProviderFactory final : public ClassFactory {
 private:
  IUnknown* NewObject() noexcept override;
};

// The class object of DSE_SNMPElement: CreateInstance builds a
// StandaloneElement.
class ElementFactory final : public ClassFactory {
 private:
  IUnknown* NewObject() noexcept override;
};

}  // namespace orvalink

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

namespace orvalink {

class ClassFactory : public IClassFactory {
 public:
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  // IUnknown or IClassFactory: this factory, one reference added. Anything
  // else: *ppv null, E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // Destroys the factory at zero.
  ULONG STDMETHODCALLTYPE Release() override;

  // CLASS_E_NOAGGREGATION for an outer object, E_POINTER for a null ppv
  // (nothing is created either way); E_OUTOFMEMORY when the object cannot
  // be allocated; else the new object's QueryInterface(riid) result. An
  // object whose QueryInterface refuses riid is destroyed at once.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  // Non-zero takes a module lock, zero gives one back; always S_OK.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 protected:
  // The reference count starts at 1, the creator's.
  ClassFactory() noexcept = default;
  virtual ~ClassFactory() = default;

  // A new object of the factory's class with reference count 0, seen
  // through its IUnknown; null when memory runs out.
  virtual IUnknown* NewObject() noexcept = 0;

 private:
  LONG volatile refCount_ = 1;
};

// The class object of DSE_Provider: CreateInstance builds a ProviderObject.
class ProviderFactory final : public ClassFactory {
 public:
  // Null when memory runs out; otherwise the caller holds the one reference.
  static ProviderFactory* Create() noexcept;

 private:
  IUnknown* NewObject() noexcept override;
};

// The class object of DSE_SNMPElement: CreateInstance builds a
// StandaloneElement.
class ElementFactory final : public ClassFactory {
 public:
  static ElementFactory* Create() noexcept;

 private:
  IUnknown* NewObject() noexcept override;
};

}  // namespace orvalink

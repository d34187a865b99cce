// ComObject: the IUnknown of every COM object this code base writes, the
// module's, the host kit's and the tests' alike. A class lists the
// interfaces it implements; ComObject derives from them all and gives them
// one QueryInterface, AddRef and Release (final: nobody writes them again).
//
//   class Parent final
//       : public platform::ComObject<platform::HeapObject,
//                                    platform::Exposes<IDSE_COMPOSITE, IID_IDSE_COMPOSITE>,
//                                    platform::Implements<IDSECallback>> { ... };
//
// QueryInterface answers from that table: IID_IUnknown with the first
// interface's pointer, each identifier of an Exposes entry with that entry's
// pointer (one reference added, S_OK); an Implements entry is never handed
// out. An identifier the table does not list goes to QueryUnlisted, which
// refuses unless the class overrides it. The out pointer is written on every
// path: null on failure.
//
// The count is atomic (interlocked) and starts at 0. The Lifetime policy says what
// happens at zero (HeapObject: delete; DeclaredObject: nothing, for an object
// whose owner declares it) and which count of live objects, if any, the
// object joins: the object keeps the policy value it was constructed with
// and calls its Created() in the constructor, Destroyed() in the destructor.
// A module supplies a policy of its own that names its count (a static one,
// or a pointer to the count in the value), so no count lives in this header,
// where every host would share it. A composite that passes its counting on
// to the objects it owns overrides OnAddRef and OnRelease.
//
// Header only. The count may change on any thread; what the hooks do is the
// class's concern.
#pragma once

#include <atomic>

#include "platform/com.h"
#include "platform/sync.h"

namespace platform {

// ---- Lifetime policies -----------------------------------------------------
//
// A policy is a copyable type with a constant kDeletedAtZero and the calls
// Created() and Destroyed() (static, or const members); derive from one of
// these two to count the objects somewhere.

// Made with new; the last Release deletes it. Counted nowhere.
struct HeapObject {
  static constexpr bool kDeletedAtZero = true;
  static void Created() noexcept {}
  static void Destroyed() noexcept {}
};

// Belongs to whoever declares it (on the stack, as a member), not to its
// references: a count of zero leaves it alive. Its count is kept so that a
// test can see every reference given back; a Release with no reference
// outstanding is refused (the count stays 0) and remembered. Counted nowhere.
struct DeclaredObject {
  static constexpr bool kDeletedAtZero = false;
  static void Created() noexcept {}
  static void Destroyed() noexcept {}
};

// ---- QueryInterface table entries ------------------------------------------

// The object implements Interface and hands out its Interface pointer for
// each of ids (and for IID_IUnknown when this is the first entry). Interface
// may also be a class that implements one interface's methods and derives
// from that interface alone (so the two pointers are one).
template <class Interface_, const IID&... ids>
struct Exposes {
  using Interface = Interface_;
  static constexpr bool kExposed = true;
  static bool Answers(REFIID riid) noexcept { return (IsEqualIID(riid, ids) || ...); }
};

// The object implements Interface but QueryInterface never hands it out
// (a callback it gives to others, an iterator reached by a method).
template <class Interface_>
struct Implements {
  using Interface = Interface_;
  static constexpr bool kExposed = false;
  static bool Answers(REFIID) noexcept { return false; }
};

namespace com_object_internal {

template <class First, class... Rest>
struct FirstOf {
  using Entry = First;
};

}  // namespace com_object_internal

template <class Lifetime, class... Entries>
class ComObject : public Entries::Interface... {
  using PrimaryEntry = typename com_object_internal::FirstOf<Entries...>::Entry;
  static_assert(PrimaryEntry::kExposed, "the first interface is the object's IUnknown");

 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // E_POINTER for a null ppv. Otherwise *ppv is the answer of the table or
  // of QueryUnlisted, or null with E_NOINTERFACE (or QueryUnlisted's error).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) final {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<typename PrimaryEntry::Interface*>(this);
    } else if (!(Answer<Entries>(riid, ppv) || ...)) {
      HRESULT hr = QueryUnlisted(riid, ppv);
      if (FAILED(hr)) *ppv = nullptr;
      return hr;
    }
    AddRef();
    return S_OK;
  }

  // The new count.
  ULONG STDMETHODCALLTYPE AddRef() final {
    OnAddRef();
    return static_cast<ULONG>(refCount_.fetch_add(1) + 1);
  }

  // The new count; at zero the object is deleted if its Lifetime says so.
  ULONG STDMETHODCALLTYPE Release() final {
    LONG left = 0;
    if constexpr (Lifetime::kDeletedAtZero) {
      left = refCount_.fetch_sub(1) - 1;
    } else {
      // Never below zero, not even for a moment another thread could see:
      // a Release with nothing outstanding is refused and remembered.
      LONG count = refCount_.load();
      do {
        if (count <= 0) {
          overReleased_.store(true);
          return 0;
        }
      } while (!refCount_.compare_exchange_weak(count, count - 1));
      left = count - 1;
    }
    OnRelease(left);
    if constexpr (Lifetime::kDeletedAtZero) {
      if (left == 0) delete this;
    }
    return static_cast<ULONG>(left);
  }

  // References taken and not yet given back.
  LONG references() const noexcept { return refCount_.load(); }

  // True once Release was called with no reference outstanding.
  bool overReleased() const noexcept requires(!Lifetime::kDeletedAtZero) {
    return overReleased_.load();
  }

 protected:
  explicit ComObject(Lifetime lifetime = Lifetime()) noexcept : lifetime_(lifetime) {
    lifetime_.Created();
  }
  virtual ~ComObject() { lifetime_.Destroyed(); }

  // The answer for an identifier the table does not list, with *ppv null on
  // entry. A success writes *ppv with whatever reference its pointer needs;
  // on a failure QueryInterface makes *ppv null again. Default: refused.
  virtual HRESULT QueryUnlisted(REFIID, void**) noexcept { return E_NOINTERFACE; }

  // Called by AddRef before the count rises, and by Release once it fell to
  // left (before a HeapObject is deleted at zero). Default: nothing.
  virtual void OnAddRef() noexcept {}
  virtual void OnRelease(LONG /*left*/) noexcept {}

 private:
  template <class Entry>
  bool Answer(REFIID riid, void** ppv) noexcept {
    if (!Entry::Answers(riid)) return false;
    *ppv = static_cast<typename Entry::Interface*>(this);
    return true;
  }

  [[no_unique_address]] const Lifetime lifetime_;
  std::atomic<LONG> refCount_ = 0;
  std::atomic<bool> overReleased_ = false;
};

// Hands out object, new and holding no reference yet, through its own
// QueryInterface(riid, ppv): the caller receives the only reference, or null
// and the result, and an object that refuses riid (or a null ppv) is
// destroyed at once. A null object (its allocation failed) gives
// E_OUTOFMEMORY with *ppv null.
template <class Object>
HRESULT HandOut(Object* object, REFIID riid, void** ppv) noexcept {
  if (object == nullptr) {
    if (ppv != nullptr) *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  object->AddRef();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace platform

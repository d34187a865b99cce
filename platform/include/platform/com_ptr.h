// ComPtr<T>: owns one reference on a COM interface pointer and releases it
// when it goes out of scope, is reset, or is given a new pointer through
// put(). Moving transfers the reference; copying is explicit (Copy()), so a
// stray AddRef is never hidden in an assignment.
//
// Header only, for the module, the host kit and the tests alike; usable on
// any thread, but one ComPtr is not shared between threads without a lock.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/com.h"

namespace platform {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(ComPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) attach(other.detach());
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }

  // Takes a new reference on p (AddRef); null gives an empty ComPtr.
  static ComPtr Retain(T* p) {
    if (p != nullptr) p->AddRef();
    ComPtr result;
    result.ptr_ = p;
    return result;
  }
  // Takes over the reference the caller holds on p (no AddRef).
  static ComPtr Adopt(T* p) {
    ComPtr result;
    result.ptr_ = p;
    return result;
  }

  // A second owner of the same pointer, with a reference of its own.
  ComPtr Copy() const { return Retain(ptr_); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Releases the reference held, if any; the ComPtr becomes empty.
  void reset() {
    T* old = ptr_;
    ptr_ = nullptr;
    if (old != nullptr) old->Release();
  }
  // Releases the reference held and takes over the caller's reference on p.
  void attach(T* p) {
    T* old = ptr_;
    ptr_ = p;
    if (old != nullptr) old->Release();
  }
  // Gives up the pointer without releasing it; the caller owns the reference.
  [[nodiscard]] T* detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  // For an [out] parameter: releases what is held and returns the address
  // the callee writes its pointer (carrying one reference) to. There is no
  // operator& that does the same: &ptr is the ComPtr's own address, and
  // giving up a reference is always this named call.
  T** put() {
    reset();
    return &ptr_;
  }
  // put() for APIs that take void** (QueryInterface, DllGetClassObject).
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // QueryInterface for iid; out receives the result (empty on failure) and
  // may be this ComPtr itself.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>& out) const {
    if (ptr_ == nullptr) {
      out.reset();
      return E_POINTER;
    }
    // Through a local, so that p.As(iid, p) works and a failing object's
    // leftover pointer is never kept.
    void* raw = nullptr;
    HRESULT hr = ptr_->QueryInterface(iid, &raw);
    out.attach(SUCCEEDED(hr) ? static_cast<U*>(raw) : nullptr);
    return hr;
  }
  // QueryInterface for iid; empty on failure.
  template <class U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> result;
    As(iid, result);
    return result;
  }

 private:
  T* ptr_ = nullptr;
};

template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}

}  // namespace platform

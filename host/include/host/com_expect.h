// GoogleTest checks for COM objects that report the line of the test that
// called them (target host_test_helpers; tests only).
//
//   ExpectRefCount(obj, 2);                         // count, via AddRef/Release
//   ExpectInterface(obj, IID_IDSE_SCALAR);          // QueryInterface succeeds
//   ExpectNoInterface(obj, IID_IDSECallback);       // E_NOINTERFACE, out nulled
//
// Out pointers are pre-filled with kJunkPointer, so a QueryInterface that
// fails without writing its out pointer is caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <source_location>

#include "platform/com.h"

namespace host {

inline void* const kJunkPointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// The reference count of obj: what Release returns after an AddRef.
template <class T>
ULONG RefCount(T* obj) {
  obj->AddRef();
  return obj->Release();
}

template <class T>
void ExpectRefCount(T* obj, ULONG expected,
                    std::source_location where = std::source_location::current()) {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ExpectRefCount");
  EXPECT_EQ(RefCount(obj), expected);
}

// QueryInterface for iid succeeds with a non-null pointer; the reference it
// added is released again. Returns that (now uncounted) pointer, to compare
// identities.
template <class T>
void* ExpectInterface(T* obj, REFIID iid,
                      std::source_location where = std::source_location::current()) {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ExpectInterface");
  void* out = kJunkPointer;
  EXPECT_EQ(obj->QueryInterface(iid, &out), S_OK);
  if (out == kJunkPointer || out == nullptr) {
    ADD_FAILURE() << "QueryInterface succeeded without a pointer";
    return nullptr;
  }
  static_cast<IUnknown*>(out)->Release();
  return out;
}

// QueryInterface for iid fails with E_NOINTERFACE and writes a null pointer.
template <class T>
void ExpectNoInterface(T* obj, REFIID iid,
                       std::source_location where = std::source_location::current()) {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                             "ExpectNoInterface");
  void* out = kJunkPointer;
  EXPECT_EQ(obj->QueryInterface(iid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace host

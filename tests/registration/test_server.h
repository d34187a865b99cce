// What the registration tests know of their test server (test_server.cpp):
// its class, ProgIDs and the one interface its objects offer.
#pragma once

#include "platform/com.h"

// {6F3C2A51-0B7D-4E8A-9C1F-2D4B5A6E7F80}
inline constexpr CLSID kTestServerClsid = {
    0x6F3C2A51, 0x0B7D, 0x4E8A, {0x9C, 0x1F, 0x2D, 0x4B, 0x5A, 0x6E, 0x7F, 0x80}};
// {6F3C2A52-0B7D-4E8A-9C1F-2D4B5A6E7F80}
inline constexpr IID kTestObjectIid = {
    0x6F3C2A52, 0x0B7D, 0x4E8A, {0x9C, 0x1F, 0x2D, 0x4B, 0x5A, 0x6E, 0x7F, 0x80}};

inline constexpr char kTestServerProgId[] = "Orvalink.RegistrationTest.1";
inline constexpr char kTestServerVersionIndependentProgId[] = "Orvalink.RegistrationTest";

// An object of the test server: tells which module made it.
struct ITestObject : public IUnknown {
  // Writes the full path of the module that created the object.
  virtual HRESULT STDMETHODCALLTYPE GetServerPath(char* buffer, DWORD size) = 0;
};
